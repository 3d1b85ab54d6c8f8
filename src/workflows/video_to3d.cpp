/*
 * Turns an open 2D video into a 3D one, in two separate runs that share their start, layout and
 * closing helpers. The automatic run takes the first picture as history, then for each later frame
 * estimates depth, chooses or renders two eyes, encodes them as one picture and writes it with its
 * sound. The key frame run works on a frame already loaded: a person may replace its depth map,
 * the pair is written without sound, and only then is the next frame read and its depth estimated.
 * Both create the output late, from the first encoded picture, and both end in FinishRun.
 */
#include "workflows/video_to3d.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "depth/match_depth.h"
#include "depth/render.h"
#include "depth/video_depth.h"
#include "image/fileformats.h"
#include "image/image.h"
#include "image/imagefile.h"
#include "platform/log.h"
#include "platform/spawn.h"
#include "platform/uihost.h"
#include "processing/building_blocks.h"
#include "stereo/stereo.h"
#include "video/compressor.h"
#include "video/frame_image.h"
#include "video/vplayer.h"
#include "workflows/video_job_parts.h"

namespace vist {

namespace {

// A chosen layout 15 or 16 does not reach the encoder: OutputLayoutFor swaps both for 9, and the
// difference between them lives on only in the tile mode given to the renderer.
constexpr int32_t kEightTileLayout = 15, kNineTileLayout = 16, kTileRenderLayout = 9;
constexpr const char* kProcessingComplete = "Processing complete.";
constexpr const char* kNoVideo = "No video found in source file. Process stopped.";

// Shows the reason and returns the same text as the error. It leaves job.end alone, so the callers
// set JobEnd::Refused before their first check.
Status Refuse(const std::string& reason) {
  Host().ShowMessage(reason, MessageKind::Error);
  return Status::Error(reason);
}

// Both kinds of run build their render settings here, so the same depth and tile mode give the
// same settings in either. The tile mode must already have come from OutputLayoutFor.
Make3DSettings RenderSettingsFor(float magnitude, int32_t tileMode) {
  Make3DSettings s;
  s.magnitude = magnitude;
  s.centre = 1;
  s.mode = tileMode;
  // Nine tiles in the order "Make 3D" gives them without being asked to reverse.
  s.nineTileOrder = NineTileOrderFor(false);
  s.backgroundLevel = 255;
  return s;
}

// The first source picture; false (logged) when the source has none.
bool FirstPicture(vPlayer& source, VideoFrame& frame, Image& picture) {
  Log("Asking for first video frame...");
  bool videoAvailable = false;
  if (source.WaitForNextSample(nullptr, &videoAvailable) == SAMPLE_NONE || !source.GetNextFrame(frame)) {
    Log("Couldn't get it. ");
    return false;
  }
  Log("Done.\n");
  CreateFromFrameGrab(&frame, picture);
  // The frame is handed back only after the picture has been made from it. The loops of both runs
  // keep the same order.
  source.MarkVideoFrameUsed();
  return !picture.IsEmpty();
}

// Ends a run: the output closed (abandoned after a failure), the progress
// window down, and the run's outcome; `nothingWritten` is the reason when no
// frame went out.
template <typename Job, typename Run>
Status FinishRun(Job& job, Run& run, bool noFrameWritten, const char* nothingWritten) {
  // Closing comes first because it can still turn a finished or cancelled run into a failed one,
  // and the status below depends on job.end. The progress window comes down on each path, before
  // any return.
  if (!CloseJobOutput(run.compressor, job.end, run.failure, job.output)) {
    job.end = JobEnd::Failed;
    Host().ShowMessage(run.failure, MessageKind::Error);
  }
  run.compressor.ReleaseEncoders();
  job.processing = 0;
  Host().ProgressEnd();
  if (job.end == JobEnd::Failed) return Status::Error(run.failure);
  Host().ShowMessage(kProcessingComplete);
  // A run can reach its end without an encoded picture, so job.end may say Finished or Cancelled
  // while the status is an error. A cancelled run that did create its output returns Ok; callers
  // tell the two apart by job.end.
  if (noFrameWritten) return Status::Error(nothingWritten);
  return Status::Ok();
}

}  // namespace

// The check keeps the table index within 0 to 5. The fallback, row 1, is a mode that renders from
// depth and does not shift frames.
const AutoTo3DMode& AutoTo3DModeOf(int mode) {
  if (mode < 0 || mode >= kAutoTo3DModes) {
    Log("*** Invalid mode in frmVidToStereo %d.\n", mode);
    return kAutoTo3DModeTable[1];
  }
  return kAutoTo3DModeTable[mode];
}

// Both results are set for the ordinary case first, then overridden for tiles. Layout 3 gives
// encoded 3 with the stereo pair mode; layout 15 gives encoded 9 with the eight tile mode.
void OutputLayoutFor(int32_t chosen, int32_t& encoded, int32_t& tileMode) {
  encoded = chosen;
  tileMode = kStereoPairMode;
  if (chosen == kEightTileLayout) {
    Log("8 tile mode.\n");
    encoded = kTileRenderLayout;
    tileMode = kEightTileMode;
  } else if (chosen == kNineTileLayout) {
    Log("9 tile mode.\n");
    encoded = kTileRenderLayout;
    tileMode = kNineTileMode;
  }
}

// Two thresholds keep the state from flickering: between 1.5 and 3.5 it stays as it was. A motion
// of exactly 0 means no history, so the first measurement is taken whole. With m = 4 on a fresh
// run, motion becomes 4 and shifting starts, though this frame is still flat. If each later m is
// 0, motion falls by a tenth a frame, to 1.55 on the ninth and 1.39 on the tenth, which switches
// shifting off. The sign is kept in motion for choosing the eyes; only the size is compared.
bool StepFrameShift(double m, double& motion, uint8_t& shifting) {
  motion = motion == 0 ? m : 0.1 * m + 0.9 * motion;
  const double d = std::fabs(motion);
  if (shifting) {
    // The frame that ends shifting is still shown shifted.
    if (d < kShiftOffMotion) {
      shifting = 0;
      Log("m_frameshift off. DirectionMag: %f\n", d);
    }
    return false;
  }
  // The frame that starts shifting is still flat.
  if (d > kShiftOnMotion) {
    shifting = 1;
    Log("m_frameshift on. DirectionMag: %f\n", d);
  }
  return true;
}

// --- automatic -------------------------------------------------------------------

namespace {

// End is the normal way out, when the source gives no further frame. Failed means the reason has
// already been shown and stored in AutoRun::failure for FinishRun.
enum class Step { Next, End, Failed };

// The state of one automatic run. The engine, depthMap and previous carry over from frame to
// frame, while the smoothed motion and the shifting flag live in the job, where onFrame can read
// them. It holds references to the player and the job, so both must outlive it.
struct AutoRun {
  vPlayer& source;
  AutoTo3DJob& job;
  const AutoTo3DMode& mode;
  AdvCreateDepthmap engine{true};
  AdvDepthRequest request;
  Make3DSettings render;
  VidCompressor compressor;
  char err[kVideoErrorSize] = {};
  std::string failure;
  VideoFrame frame;
  int64_t firstTime = 0;
  bool firstTimeValid = false;
  Image previous, current, depthMap, output, rendered, left, right;

  // Reads job.tileMode for the render settings, so OutputLayoutFor must have filled it in before
  // an AutoRun is made.
  AutoRun(vPlayer& s, AutoTo3DJob& j) : source(s), job(j), mode(AutoTo3DModeOf(j.mode)) {
    request.method = mode.method;
    request.postOption = mode.postOption;
    request.useColourMap = job.useColourMap ? 1 : 0;
    request.colourMapPath = job.colourMapPath;
    // Parts of the picture that move out of view keep their depth rather
    // than turn black (far) at the edges.
    request.keepUnmatched = 1;
    request.decideBackground = 1;
    request.algorithmType = mode.algorithm;
    request.forceReset = 0;
    render = RenderSettingsFor(job.depth, job.tileMode);
  }

  // Chooses the two eyes of the current frame.
  void ChooseEyes(bool keyframe) {
    // Frame shift uses two successive source frames as the eyes instead of rendering a view from
    // depth. The sign of the smoothed motion decides which eye gets the earlier frame, so that
    // sideways movement gives the same depth direction either way.
    if (mode.frameShift) {
      bool flat = true;
      // A key frame stays flat and skips the smoothing: the previous picture belongs to another
      // scene, and a motion measured across the cut would spoil the average that ProcessFrame has
      // just cleared.
      if (!keyframe) flat = StepFrameShift(request.motion, job.motion, job.shifting);
      if (flat) {
        left.CopyFrom(current);
        right.CopyFrom(current);
      } else if (job.motion > 0) {
        left.CopyFrom(previous);
        right.CopyFrom(current);
      } else {
        left.CopyFrom(current);
        right.CopyFrom(previous);
      }
      if (job.onFrame) job.onFrame(job, flat);
      return;
    }
    if (!keyframe) StepMotion();
    left.CopyFrom(current);
    if (job.produceDepthMap) {
      right.CopyFrom(depthMap);
    } else {
      Make3D_Wrapper(current, rendered, depthMap, render, mode.fastRender, true);
      // The rendered view is moved, not copied, so rendered holds nothing to rely on until the
      // next frame renders into it again.
      right = std::move(rendered);
    }
    if (job.onFrame) job.onFrame(job, false);
  }

  // Outside frame-shift mode the motion is only followed, not acted upon.
  void StepMotion() {
    // The same smoothing as in StepFrameShift, without its thresholds, so that job.motion means
    // the same to onFrame in each mode.
    const double m = request.motion;
    job.motion = job.motion == 0 ? m : 0.1 * m + 0.9 * job.motion;
  }

  // Handles one source frame after the first. The index goes up before the read, so with a source
  // of three pictures the calls see index 1 and 2, and a third call finds the end with index 3.
  // The first call writes two output frames and the second writes one, which makes three again.
  Step ProcessFrame() {
    ++job.frameIndex;
    if (!source.GetNextFrame(frame)) {
      err[0] = '\0';
      return Step::End;
    }
    CreateFromFrameGrab(&frame, current);
    source.MarkVideoFrameUsed();
    bool keyframe = false;
    engine.Go(current, keyframe, depthMap, request);
    request.motion = engine.LastMotion();
    if (keyframe) {
      ++job.keyframes;
      // On a cut this picture and its map become the engine's new starting point. Shifting and
      // motion are cleared before ChooseEyes runs, so the old scene's movement does not decide the
      // eyes of the new one.
      engine.Reset(&current, &depthMap);
      job.shifting = 0;
      job.motion = 0;
    }
    ChooseEyes(keyframe);
    float aspect = 0;
    const bool encoded = Encode3DImage(aspect, left, output, nullptr, right, job.encodedFormat, false).ok();
    if (Host().ProgressShowsFrames()) Host().ShowPair(left, right);
    // Done after ChooseEyes has used the old previous picture, and before the skip below, so that
    // a frame the encoder refuses is still the neighbour of the next one.
    if (mode.frameShift) previous.CopyFrom(current);
    if (!encoded) return Step::Next;  // skipped; the run goes on
    // The output is created here and not before the loop because CreateJobOutput is handed an
    // encoded picture. The flag is cleared only once that succeeds, and FinishRun later reads it
    // as the sign that nothing went out.
    if (job.firstFrame) {
      if (!CreateJobOutput(compressor, source, job.withAudio, job.output, job.encoderType, job.outputFormat, output,
                           job.frameRate, err)) {
        Host().ShowMessage(err, MessageKind::Error);
        failure = JobErrorText(err, "unable to create the output video");
        return Step::Failed;
      }
      job.firstFrame = 0;
      // The first source picture only filled the previous frame: its output
      // is this one, so that the output keeps the source's frame count.
      if (!compressor.WriteOutputFrame(firstTimeValid ? &firstTime : nullptr, err, output)) return WriteFailed();
      ++job.framesWritten;
      // The sound of the first two source frames goes with the copy: written
      // after the next picture, the copy's chunk would be silence and the
      // sound a frame late.
      if (!CopyAudio()) return Step::Failed;
    }
    // Each frame's picture goes out before its sound, and framesWritten rises only after a
    // successful write, so the count stays right when a write ends the run.
    if (!WriteJobFrame(compressor, frame, output, err)) return WriteFailed();
    ++job.framesWritten;
    return CopyAudio() ? Step::Next : Step::Failed;
  }

  // Turns a sound failure into a message and a stored reason. The caller only has to return
  // Step::Failed.
  bool CopyAudio() {
    if (CopyJobAudio(source, compressor, true, job.withAudio, err)) return true;
    Log("Unable to write audio frame.\n");
    Host().ShowMessage("Unable to write audio frame.", MessageKind::Error);
    failure = "Unable to write audio frame: " + JobErrorText(err, "the encoder refused it");
    return false;
  }

  // Expects err to have been filled by the write that just failed. It returns Step::Failed so that
  // a caller can report and leave in one statement.
  Step WriteFailed() {
    Host().ShowMessage(err, MessageKind::Error);
    failure = JobErrorText(err, "unable to write a video frame");
    return Step::Failed;
  }
};

}  // namespace

// The result starts as Refused, so each early return before the loop leaves job.end right. The
// first picture is also fetched before the progress window opens, which means a refusal here has
// no window to close.
Status ConvertVideoTo3D(VideoSlots& video, AutoTo3DJob& job) {
  job.end = JobEnd::Refused;
  job.framesWritten = 0;
  job.keyframes = 0;
  Log("Taking video from existing open stream.\n");
  vPlayer& source = video.Player(0);
  if (job.output.empty()) return Refuse("Please select an output filename.");
  if (job.useColourMap && job.colourMapPath.empty()) return Refuse("You must load a colour map in order to use one.");
  if (!source.IsOpen()) return Refuse("Unknown error in frmVidToStereo_convert");
  // Must come before AutoRun is made, whose constructor copies the tile mode into the render
  // settings.
  OutputLayoutFor(job.outputFormat, job.encodedFormat, job.tileMode);

  const VPlayerProps props = source.GetVPlayerProps();
  job.frameRate = props.frameRate;
  job.lengthFrames = props.lengthFrames;
  source.Rewind();
  job.frameIndex = 0;
  job.firstFrame = 1;
  job.motion = 0;
  job.shifting = 0;

  AutoRun run(source, job);
  if (!FirstPicture(source, run.frame, run.previous)) return Refuse(kNoVideo);
  // Kept aside because run.frame is overwritten by the second source frame before the first output
  // frame is written with this time.
  run.firstTime = run.frame.startTime;
  run.firstTimeValid = run.frame.startValid != 0;
  // The depth of the first key frame starts black (far everywhere): the
  // motion the engine measures paints it from the first frame on, rather
  // than the picture's colours standing in for depth.
  run.engine.Reset(&run.previous, nullptr);

  WarnIfSoundUnusable(source, job.withAudio);
  job.processing = 1;
  Host().ProgressStart("Converting video", job.lengthFrames, job.jobWindow);
  // Finished is assumed from here on; only a failed step or a cancel from the progress window
  // changes it.
  job.end = JobEnd::Finished;
  for (;;) {
    const Step step = run.ProcessFrame();
    if (step == Step::End) break;
    if (step == Step::Failed) {
      job.end = JobEnd::Failed;
      break;
    }
    if (Host().ProgressStep(job.frameIndex)) {
      job.end = JobEnd::Cancelled;
      break;
    }
    Log("Processing frame %ld of %ld\n", static_cast<long>(job.frameIndex), static_cast<long>(job.lengthFrames));
  }
  // A source with a single picture ends on the first ProcessFrame call with firstFrame still 1,
  // which gives this error although job.end is Finished.
  return FinishRun(job, run, job.firstFrame, "the video has too few frames to convert (it needs two)");
}

// --- with key frames -------------------------------------------------------------

std::string OutputFolderOf(const std::string& output) {
  // The slash is kept so that file names can be appended directly: in "clips/a.avi" it is at
  // position 5, and the first 6 characters, "clips/", are returned.
  const size_t slash = output.rfind('/');
  return slash == std::string::npos ? std::string() : output.substr(0, slash + 1);
}

// The number is not padded: folder "clips/" and frame 12 give "clips/depthmap_12.bmp". The save
// and load passes both build names here, so they meet only if the output folder and the frame
// numbers agree.
std::string KeyframeFileName(const std::string& folder, int32_t n) {
  return folder + "depthmap_" + std::to_string(n) + ".bmp";
}

namespace {

// The state of one key frame run. Between calls of RunFrame, picture, depthMap and keyframe
// describe the frame still to be written, not the last one written. keyframe starts true so that
// the first frame is offered to the person or saved.
struct KeyframeRun {
  vPlayer& source;
  KeyframeTo3DJob& job;
  bool renderView;
  bool keyframe = true;
  bool firstFrame = true;
  AdvCreateDepthmap engine;
  Make3DSettings render;
  AdvDepthRequest request;
  VidCompressor compressor;
  char err[kVideoErrorSize] = {};
  std::string failure;
  VideoFrame frame;
  Image picture, depthMap, rendered, output;

  KeyframeRun(vPlayer& s, KeyframeTo3DJob& j, int32_t tileMode)
      : source(s), job(j), renderView(!j.depthMapOutput), engine(j.chain) {
    // A save pass shows each frame beside its estimated depth map.
    if (job.offline && !job.loadKeyframes) renderView = false;
    render = RenderSettingsFor(job.depth, tileMode);
  }

  // Shows a failure and ends the run with it.
  bool Fail(const std::string& message, const std::string& reason) {
    Host().ShowMessage(message, MessageKind::Error);
    failure = reason.empty() ? message : reason;
    return false;
  }

  // The depth map of this frame from the numbered files.
  bool OfflineDepth() {
    const std::string path = KeyframeFileName(job.outputFolder, job.frameIndex);
    if (job.loadKeyframes) {
      if (!std::ifstream(path)) return true;  // no file: the estimate stands
      // Marks the supplied map as a new starting point: RunFrame then counts it and resets the
      // engine to it, even where the engine itself saw no cut.
      keyframe = true;
      if (const Status loaded = LoadImage(path, depthMap); !loaded)
        return Fail("Invalid keyframe file: " + path, "Invalid keyframe file: " + loaded.reason());
      depthMap.RemoveAlpha();
      FitToPicture();
      Log("Loaded keyframe %s\n", path.c_str());
    } else if (keyframe) {
      // The save pass writes the frame's picture, not its estimated map, as the base to be painted
      // over before the load pass. A failed write is logged and the run goes on.
      if (SaveImage(path, picture, kFormatBmp))
        Log("Written keyframe %s\n", path.c_str());
      else
        Log("Unable to write keyframe %s\n", path.c_str());
    }
    return true;
  }

  // The depth map of this frame from the person, through the editor.
  bool InteractiveDepth(bool editAll) {
    // Without a cut or the edit-all setting the estimate stands and nobody is asked.
    if (!keyframe && !editAll) return true;
    const bool overlay = job.transparentEdit;
    if (overlay && !keyframe) {
      // The frame shows through the green channel while the person paints.
      Image luma;
      // A copy is greyed because picture itself is still needed for rendering and encoding this
      // frame.
      luma.CopyFrom(picture);
      LumaGrey(luma);
      // The smaller of each dimension bounds the loops, and each image steps by its own bytes per
      // pixel, so the two need not match in size or format.
      const int w = std::min(luma.Width(), depthMap.Width()), h = std::min(luma.Height(), depthMap.Height());
      const int lb = luma.BytesPerPixel(), db = depthMap.BytesPerPixel();
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) depthMap.Row(y)[x * db + 1] = luma.Row(y)[x * lb + 1];
    }
    const std::string path = job.outputFolder + "depthmap.bmp";
    if (!SaveImage(path, depthMap, kFormatBmp))
      return Fail("Unable to create depthmap image file. Aborting.", "");
    // The file is read back as soon as this step returns, so the painted map must be saved under
    // the same name by then, whether an editor is launched or the person is asked by message.
    if (job.launchEditor) {
      Log("Launching: %s\n", CommandLineFor(job.editorCommand, path).c_str());
      if (const Status ran = RunProgramOnFile(job.editorCommand, path); !ran)
        return Fail("Unable to open editor. Please ensure you have specified the full path.", ran.reason());
    } else {
      Host().ShowMessage("The image has been saved to '" + path +
                         "'. Please save the depth map image over the top of it then click 'Close'.");
    }
    const Status loaded = LoadImage(path, depthMap);
    // An edited map counts as a key frame even if the engine found no cut. With edit-all set, each
    // frame therefore resets the engine.
    keyframe = true;
    if (!loaded) return Fail("Unable to read edited depthmap image.", loaded.reason());
    depthMap.RemoveAlpha();
    FitToPicture();
    if (overlay) {
      ChannelTransform(depthMap, {1, 0, 1}, {0, -256, 0}, {0, 0, 0});
      const int w = depthMap.Width(), h = depthMap.Height(), b = depthMap.BytesPerPixel();
      for (int y = 0; y < h; ++y) {
        uint8_t* p = depthMap.Row(y);
        // The sum is halved, not divided by three, since depth is left in two channels. Bytes of
        // 120, 0 and 120 give 240 / 2 = 120, and 255, 0 and 255 give 255, which still fits a byte.
        for (int x = 0; x < w; ++x, p += b) p[0] = p[1] = p[2] = static_cast<uint8_t>((p[0] + p[1] + p[2]) / 2);
      }
    }
    return true;
  }

  // A depth map painted at another size is used at the frame's.
  void FitToPicture() {
    // A map that already fits is left alone, so it is not resampled for nothing.
    if (!picture.IsEmpty() && (depthMap.Width() != picture.Width() || depthMap.Height() != picture.Height()))
      depthMap.Scale(picture.Width(), picture.Height(), false);
  }

  // One frame: its depth map, its pair, its output picture, then the next
  // frame and its estimated depth. False ends the run.
  bool RunFrame(bool& ended) {
    // Local copies, so that readEachFrame can change them for this frame without touching the
    // job's settings. editAll acts on the present frame, keepUnmatched on the estimate for the
    // next one.
    bool editAll = job.editAll, keepUnmatched = job.keepUnmatched;
    if (job.readEachFrame) job.readEachFrame(editAll, keepUnmatched);
    if (job.offline ? !OfflineDepth() : !InteractiveDepth(editAll)) return false;

    Image* second = &depthMap;
    if (renderView) {
      Make3D_Wrapper(picture, rendered, depthMap, render, false, true);
      second = &rendered;
    }
    float aspect = 0;
    const bool encoded = Encode3DImage(aspect, picture, output, nullptr, *second, job.encodedFormat, false).ok();
    if (Host().ProgressShowsFrames()) Host().ShowPair(picture, *second);
    if (encoded) {
      if (firstFrame) {
        if (!CreateJobOutput(compressor, source, false, job.output, job.encoderType, job.outputFormat, output,
                             job.frameRate, err)) {
          Host().ShowMessage(err, MessageKind::Error);
          failure = JobErrorText(err, "unable to create the output video");
          return false;
        }
        firstFrame = false;
      }
      // Unlike in the automatic run, a failed write does not end the conversion; the frame is only
      // missing from framesWritten.
      if (compressor.WriteOutputFrame(nullptr, err, output))
        ++job.framesWritten;
      else
        Log("%s", err);  // a frame that cannot be written is skipped
    }
    // Must happen before the next grab overwrites picture: the engine needs this frame's picture
    // together with its final map, as the start for the estimate below.
    if (keyframe) {
      ++job.keyframes;
      engine.Reset(&picture, &depthMap);
    }
    // Raised before the next frame is read, so the index names the frame that OfflineDepth will
    // look up next. The first frame is number 0.
    ++job.frameIndex;

    // Running out of frames is not a failure: the call still returns true, and ended tells the
    // loop to stop.
    if (!source.GetNextFrame(frame)) {
      ended = true;
      return true;
    }
    CreateFromFrameGrab(&frame, picture);
    source.MarkVideoFrameUsed();
    source.MarkAudioFrameUsed();  // the output has no sound
    request.method = job.offline && !job.loadKeyframes ? kMapsOnly : kWarpMethod;
    request.postOption = 0;
    request.useColourMap = 0;
    request.keepUnmatched = keepUnmatched ? 1 : 0;
    request.decideBackground = 0;
    request.algorithmType = 1;
    request.forceReset = job.forceReset ? 1 : 0;
    // Sets keyframe for the frame just read. The next RunFrame call uses it to decide whether to
    // save the frame or ask the person.
    engine.Go(picture, keyframe, depthMap, request);
    if (job.postProcess) MatchDepthMapGuarded(picture, depthMap, 2, true);
    return true;
  }
};

}  // namespace

// The progress window opens before the first picture is fetched, so the refusal further down has
// to close it and clear processing itself. The other refusals return before either is set.
Status ConvertVideoWithKeyframes(VideoSlots& video, KeyframeTo3DJob& job) {
  job.end = JobEnd::Refused;
  job.framesWritten = 0;
  job.keyframes = 0;
  vPlayer& source = video.Player(0);
  if (!source.IsOpen()) return Refuse("Please select a video filename.");
  if (job.output.empty()) return Refuse("Please select an output filename.");
  const VPlayerProps props = source.GetVPlayerProps();
  job.frameRate = props.frameRate;
  job.lengthFrames = props.lengthFrames;
  source.Rewind();
  // Set before the run starts, because both the numbered files and the one for the editor are
  // placed in this folder.
  job.outputFolder = OutputFolderOf(job.output);
  Log("Video file initialised. Frame rate: %f\n", job.frameRate);
  int32_t tileMode = kStereoPairMode;
  OutputLayoutFor(job.outputFormat, job.encodedFormat, tileMode);

  KeyframeRun run(source, job, tileMode);
  job.processing = 1;
  Host().ProgressStart("Converting video", job.lengthFrames, job.jobWindow);
  if (!FirstPicture(source, run.frame, run.picture)) {
    job.processing = 0;
    Host().ProgressEnd();
    return Refuse(kNoVideo);
  }
  source.MarkAudioFrameUsed();
  // The first key frame starts from the picture itself.
  run.depthMap.CopyFrom(run.picture);
  job.frameIndex = 0;
  job.end = JobEnd::Finished;
  for (;;) {
    bool ended = false;
    if (!run.RunFrame(ended)) {
      job.end = JobEnd::Failed;
      break;
    }
    if (ended) break;
    if (Host().ProgressStep(job.frameIndex)) {
      job.end = JobEnd::Cancelled;
      break;
    }
  }
  // run.firstFrame is still true only if no frame could be encoded, as the output is created from
  // the first one that can.
  return FinishRun(job, run, run.firstFrame, "no frame of the video could be written in this layout");
}

}  // namespace vist
