// The 2D-to-3D video windows: frmVideoToStereo6 estimates the depth itself,
// frmVideoToStereoMan11 takes key frame depth maps from the person. They
// read their widgets into a job record and run the loops of
// workflows/video_to3d.h on the video open in the left slot.
#pragma once

namespace vist {

struct AutoTo3DJob;
struct KeyframeTo3DJob;

// The jobs the windows hold (their `processing` flags guard the close).
const AutoTo3DJob& AutoTo3DWindowJob();
const KeyframeTo3DJob& KeyframeTo3DWindowJob();

// The wizard's request: the next time frmVideoToStereo6 is shown it asks for
// the output at once and starts converting.
void RequestAutoTo3DStart();

void WireTo3DWindows();

}  // namespace vist
