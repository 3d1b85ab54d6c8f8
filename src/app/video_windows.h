// The video conversion windows: frmVideoEdit3 converts the 3D video in
// slot 0 into another layout, frmVideoCombine5 joins the left and right 2D
// videos into one 3D video. They read their widgets into a job record and
// run the shared loops of workflows/video_jobs.h.
#pragma once

namespace vist {

struct ConvertJob;
struct JoinJob;

// Shows one of the two windows ("frmVideoEdit3" or "frmVideoCombine5").
void ShowVideoWindow(const char* name);
// The jobs the windows hold (their `processing` flags guard the close).
const ConvertJob& ConvertWindowJob();
const JoinJob& JoinWindowJob();

void WireVideoWindows();

}  // namespace vist
