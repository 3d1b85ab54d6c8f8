// 2D video into 3D video: the automatic conversion and the one with key
// frame depth maps, on lossless clips whose camera moves are known; the
// outputs are read back with ffprobe / ffmpeg.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "image/fileformats.h"
#include "image/imagefile.h"
#include "support/fake_host.h"
#include "support/fixtures.h"
#include "support/session.h"
#include "video/compressor.h"
#include "video/vidtools.h"
#include "workflows/texture_clips.h"
#include "workflows/video_to3d.h"
#include "workflows/wclips.h"

namespace vist {
namespace {

using test::Px;
using test::Shot;

constexpr int kParallel = 0, kNineTile = 16;
constexpr int kW = 128, kH = 72;

// A slow pan over world 0 that cuts to world 1 at frame 18.
Shot CutAt18(int n) { return n < 18 ? Shot{0, 100 + n} : Shot{1, 300 + n}; }

// Pans at 6 pixels a frame (the picture moving left for +1, right for -1),
// slows down by a pixel a frame from frame 21, and stands still from 26.
int PanOffset(int n, int direction) {
  int x = 0;
  for (int k = 1; k <= n; ++k) x += k <= 20 ? 6 : std::max(0, 6 - (k - 20));
  return 400 + direction * x;
}

class To3D : public ::testing::Test {
 protected:
  void Open(const std::string& clip) {
    ASSERT_FALSE(clip.empty());
    Image first;
    char err[kVideoErrorSize] = {};
    int32_t length = 0;
    ASSERT_TRUE(test::TestSession().video.OpenVideoForProcessing(length, clip.c_str(), first, VIDEO_LEFT, err)) << err;
  }
  void TearDown() override { test::TestSession().video.CloseAllVideos(); }

  AutoTo3DJob AutoJob(const std::string& name, int mode) {
    AutoTo3DJob job;
    job.output = dir + "/" + name;
    job.encoderType = ENCODER_LOSSLESS_AVI;
    job.outputFormat = kParallel;
    job.mode = mode;
    job.withAudio = false;
    return job;
  }

  test::FakeHost host;
  test::LogCapture log;
  std::string dir = test::TempDir();
};

TEST_F(To3D, HundredFramesGiveHundredWithTheSoundInSync) {
  const std::string clip =
      test::TextureClip("to3d_100.avi", kW, kH, 100, [](int n) { return Shot{0, 200 + n}; }, 60);
  Open(clip);
  AutoTo3DJob job = AutoJob("hundred.avi", 4);
  job.withAudio = true;
  ASSERT_TRUE(ConvertVideoTo3D(test::TestSession().video, job));
  EXPECT_EQ(job.end, JobEnd::Finished);
  EXPECT_EQ(host.messages, std::vector<std::string>{"Processing complete."});
  EXPECT_EQ(host.progressTask, "Converting video");
  EXPECT_EQ(host.progressTotal, 100);
  EXPECT_EQ(host.progressEnds, 1);
  EXPECT_EQ(job.processing, 0);
  EXPECT_EQ(job.framesWritten, 100);
  EXPECT_EQ(job.keyframes, 0);
  EXPECT_EQ(test::ProbeFrames(job.output), 100);
  ASSERT_EQ(test::ProbeStreams(job.output, "audio"), 1);
  const long onset = test::FirstLoud(test::ReadSound(job.output, 44100), 3000);
  EXPECT_NEAR(onset, 60 * 44100 / 25, 44100 / 25);

  // The left eye is the source frame; the first output picture is there twice.
  const std::vector<Image> out = test::ReadFrames(job.output);
  ASSERT_EQ(out.size(), 100u);
  EXPECT_TRUE(test::SameBytes(out[0], out[1]));
  for (int n : {1, 50, 99})
    EXPECT_TRUE(test::SameBytes(test::LeftHalf(out[n]), test::TextureFrame(kW, kH, Shot{0, 200 + n}))) << n;
  // The right eye is a rendered view: not the left one.
  EXPECT_FALSE(test::SameBytes(test::LeftHalf(out[50]), test::RightHalf(out[50])));
}

TEST_F(To3D, ACutInTheClipIsAKeyframeAndResetsTheMotion) {
  Open(test::TextureClip("to3d_cut.avi", kW, kH, 30, CutAt18));
  AutoTo3DJob job = AutoJob("cut.avi", 1);
  std::vector<int> cuts;
  std::vector<double> motion(31, -1);
  int seen = 0;
  job.onFrame = [&](const AutoTo3DJob& j, bool) {
    if (j.keyframes != seen) cuts.push_back(j.frameIndex);
    seen = j.keyframes;
    motion[j.frameIndex] = j.motion;
  };
  ASSERT_TRUE(ConvertVideoTo3D(test::TestSession().video, job));
  EXPECT_EQ(cuts, std::vector<int>{18});
  EXPECT_TRUE(log.Contains("Keyframe detected."));
  // The pan moves the picture one pixel to the left a frame.
  EXPECT_NEAR(motion[10], 1, 0.2);
  EXPECT_EQ(motion[18], 0);
  EXPECT_EQ(test::ProbeFrames(job.output), 30);
}

// Mode 0 on a pan that slows to a stop, both ways: flat until the smoothed
// motion passes 3.5, shifted (the earlier frame in the eye the pan came
// from) until it drops below 1.5, flat again after.
TEST_F(To3D, FrameShiftFollowsThePanAndSwitchesAtTheThresholds) {
  for (int direction : {1, -1}) {
    SCOPED_TRACE(direction);
    auto shots = [direction](int n) { return Shot{0, PanOffset(n, direction)}; };
    Open(test::TextureClip(direction > 0 ? "to3d_pan_left.avi" : "to3d_pan_right.avi", kW, kH, 50, shots));
    AutoTo3DJob job = AutoJob(direction > 0 ? "pan_left.avi" : "pan_right.avi", 0);
    struct Record {
      bool flat;
      double motion;
    };
    std::vector<Record> frames(50, Record{true, 0});
    job.onFrame = [&](const AutoTo3DJob& j, bool flat) { frames[j.frameIndex] = {flat, j.motion}; };
    ASSERT_TRUE(ConvertVideoTo3D(test::TestSession().video, job));
    EXPECT_EQ(job.keyframes, 0);
    // The first moved frame measures the pan and turns shifting on, itself flat.
    EXPECT_NEAR(frames[1].motion, 6 * direction, 0.5);
    EXPECT_TRUE(frames[1].flat);
    // Shifted from the next frame until the first whose smoothed motion is
    // below 1.5, that one included.
    int off = -1;
    for (int n = 2; n < 50 && off < 0; ++n)
      if (std::fabs(frames[n].motion) < kShiftOffMotion) off = n;
    ASSERT_GT(off, 26);
    ASSERT_LT(off, 49);
    EXPECT_GE(std::fabs(frames[off - 1].motion), kShiftOffMotion);
    for (int n = 2; n <= off; ++n) EXPECT_FALSE(frames[n].flat) << n;
    for (int n = off + 1; n < 50; ++n) EXPECT_TRUE(frames[n].flat) << n;

    const std::vector<Image> out = test::ReadFrames(job.output);
    ASSERT_EQ(out.size(), 50u);
    auto source = [&](int n) { return test::TextureFrame(kW, kH, shots(n)); };
    for (int n : {1, 49}) {
      EXPECT_TRUE(test::SameBytes(test::LeftHalf(out[n]), source(n))) << n;
      EXPECT_TRUE(test::SameBytes(test::RightHalf(out[n]), source(n))) << n;
    }
    // Picture moving left: the camera moves right, the earlier frame is the left eye.
    for (int n : {2, 15, off}) {
      const Image& left = direction > 0 ? source(n - 1) : source(n);
      const Image& right = direction > 0 ? source(n) : source(n - 1);
      EXPECT_TRUE(test::SameBytes(test::LeftHalf(out[n]), left)) << n;
      EXPECT_TRUE(test::SameBytes(test::RightHalf(out[n]), right)) << n;
    }
    test::TestSession().video.CloseAllVideos();
  }
}

TEST_F(To3D, NineTilesAreRenderedViewsWrittenAsLayoutNine) {
  Open(test::TextureClip("to3d_cut.avi", kW, kH, 30, CutAt18));
  AutoTo3DJob job = AutoJob("nine.avi", 1);
  job.outputFormat = kNineTile;
  ASSERT_TRUE(ConvertVideoTo3D(test::TestSession().video, job));
  EXPECT_EQ(job.encodedFormat, 9);
  EXPECT_EQ(job.tileMode, 3);
  EXPECT_TRUE(log.Contains("9 tile mode.\n"));
  const std::vector<Image> out = test::ReadFrames(job.output);
  ASSERT_EQ(out.size(), 30u);
  EXPECT_EQ(out[5].Width(), 3 * kW);
  EXPECT_EQ(out[5].Height(), 3 * kH);
}

TEST_F(To3D, ColourMapStampsTheDepthMapWrittenBesideTheFrame) {
  Open(test::TextureClip("to3d_cut.avi", kW, kH, 30, CutAt18));
  const std::string map = dir + "/all.txt";
  std::ofstream(map) << "everything 128 128 128 255 222\n";
  AutoTo3DJob job = AutoJob("stamped.avi", 1);
  job.produceDepthMap = true;
  job.useColourMap = true;
  job.colourMapPath = map;
  ASSERT_TRUE(ConvertVideoTo3D(test::TestSession().video, job));
  const std::vector<Image> out = test::ReadFrames(job.output);
  ASSERT_EQ(out.size(), 30u);
  for (int n : {3, 29}) {
    Image right = test::RightHalf(out[n]);
    EXPECT_EQ(Px(right, 0, 0, 0), 222) << n;
    EXPECT_EQ(Px(right, kW - 1, kH - 1, 2), 222) << n;
  }
}

TEST_F(To3D, CancelLeavesAClosedPlayableFileWithoutSoundWhenNotAsked) {
  Open(test::TextureClip("to3d_100.avi", kW, kH, 100, [](int n) { return Shot{0, 200 + n}; }, 60));
  AutoTo3DJob job = AutoJob("cancel.avi", 1);
  host.cancelAfter = 5;
  ASSERT_TRUE(ConvertVideoTo3D(test::TestSession().video, job));
  EXPECT_EQ(job.end, JobEnd::Cancelled);
  EXPECT_EQ(job.framesWritten, 6);
  EXPECT_EQ(test::ProbeFrames(job.output), 6);
  EXPECT_EQ(test::ProbeStreams(job.output, "audio"), 0);
  EXPECT_EQ(host.progressEnds, 1);
}

TEST_F(To3D, RefusalsComeBeforeAnyWork) {
  AutoTo3DJob noOutput = AutoJob("x.avi", 4);
  noOutput.output.clear();
  AutoTo3DJob noMap = AutoJob("x.avi", 4);
  noMap.useColourMap = true;
  AutoTo3DJob noVideo = AutoJob("x.avi", 4);
  for (AutoTo3DJob* job : {&noOutput, &noMap, &noVideo}) {
    EXPECT_FALSE(ConvertVideoTo3D(test::TestSession().video, *job));
    EXPECT_EQ(job->end, JobEnd::Refused);
  }
  EXPECT_EQ(host.messages, (std::vector<std::string>{"Please select an output filename.",
                                                     "You must load a colour map in order to use one.",
                                                     "Unknown error in frmVidToStereo_convert"}));
  EXPECT_EQ(host.progressStarts, 0);
  EXPECT_FALSE(std::filesystem::exists(dir + "/x.avi"));
}

// --- key frame depth maps ---------------------------------------------------------

Image Grey(int level) {
  return test::MakeImage(kW, kH, 3, [level](int, int, int) { return static_cast<uint8_t>(level); });
}

class Keyframes : public To3D {
 protected:
  KeyframeTo3DJob Job(const std::string& name) {
    KeyframeTo3DJob job;
    job.output = dir + "/" + name;
    job.encoderType = ENCODER_LOSSLESS_AVI;
    job.outputFormat = kParallel;
    job.keepUnmatched = true;
    // Each frame matched against the one before: a view that drifts from
    // the key frame's picture is no cut.
    job.chain = true;
    return job;
  }
  // The depth half of every output frame, by its centre pixel.
  std::vector<int> DepthLevels(const std::string& output) {
    std::vector<int> levels;
    for (const Image& f : test::ReadFrames(output)) levels.push_back(Px(test::RightHalf(f), kW / 2, kH / 2, 0));
    return levels;
  }
  // A stand-in editor: logs its arguments, keeps a copy of the file it was
  // given, then paints it in the grey of its first argument (or leaves it
  // when that is "keep").
  std::string Editor() {
    const std::string path = dir + "/edit tool.py";
    std::ofstream(path) << "#!/usr/bin/python3\n"
                           "import os, shutil, struct, sys\n"
                           "level, target = sys.argv[1], sys.argv[-1]\n"
                           "log = '" << dir << "/editor.log'\n"
                           "n = sum(1 for _ in open(log)) if os.path.exists(log) else 0\n"
                           "open(log, 'a').write(' '.join(sys.argv[1:]) + '\\n')\n"
                           "shutil.copy(target, '" << dir << "/given_%d.bmp' % n)\n"
                           "if level != 'keep':\n"
                           "    w, h = struct.unpack('<ii', open(target, 'rb').read()[18:26])\n"
                           "    g = min(255, int(level) + 10 * n)\n"
                           "    row = bytes([g]) * (3 * w) + bytes((4 - 3 * w % 4) % 4)\n"
                           "    data = row * abs(h)\n"
                           "    head = struct.pack('<2sIHHIIiiHHIIiiII', b'BM', 54 + len(data), 0, 0, 54, 40, w, abs(h), 1, 24,\n"
                           "                       0, len(data), 2835, 2835, 0, 0)\n"
                           "    open(target, 'wb').write(head + data)\n";
    chmod(path.c_str(), 0755);
    return path;
  }
  std::vector<std::string> EditorCalls() {
    std::vector<std::string> lines;
    std::ifstream in(dir + "/editor.log");
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
};

TEST_F(Keyframes, OfflineSavePassWritesKeyframePicturesAndTheLoadPassReadsThem) {
  const std::string clip = test::TextureClip("to3d_cut.avi", kW, kH, 30, CutAt18);
  Open(clip);
  KeyframeTo3DJob save = Job("save.avi");
  save.offline = true;
  save.loadKeyframes = false;
  ASSERT_TRUE(ConvertVideoWithKeyframes(test::TestSession().video, save));
  EXPECT_EQ(save.outputFolder, dir + "/");
  std::vector<std::string> written;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().rfind("depthmap_", 0) == 0) written.push_back(e.path().filename().string());
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"depthmap_0.bmp", "depthmap_18.bmp"}));
  for (int n : {0, 18}) {
    Image kept;
    ASSERT_TRUE(LoadImage(KeyframeFileName(dir + "/", n), kept));
    EXPECT_TRUE(test::SameBytes(kept, test::TextureFrame(kW, kH, CutAt18(n)))) << n;
  }
  // The save pass shows each frame beside its depth map, not a rendered view.
  const std::vector<Image> shown = test::ReadFrames(save.output);
  ASSERT_EQ(shown.size(), 30u);
  EXPECT_TRUE(test::SameBytes(test::RightHalf(shown[0]), test::TextureFrame(kW, kH, CutAt18(0))));

  // The person paints over the two and adds a key frame of their own.
  ASSERT_TRUE(SaveImage(KeyframeFileName(dir + "/", 0), Grey(50), kFormatBmp));
  ASSERT_TRUE(SaveImage(KeyframeFileName(dir + "/", 5), Grey(120), kFormatBmp));
  ASSERT_TRUE(SaveImage(KeyframeFileName(dir + "/", 18), Grey(200), kFormatBmp));
  test::TestSession().video.CloseAllVideos();
  Open(clip);
  KeyframeTo3DJob load = Job("load.avi");
  load.offline = true;
  load.loadKeyframes = true;
  load.depthMapOutput = true;
  ASSERT_TRUE(ConvertVideoWithKeyframes(test::TestSession().video, load));
  EXPECT_EQ(host.messages.back(), "Processing complete.");
  std::vector<int> expected(30, 50);
  for (int n = 5; n < 30; ++n) expected[n] = n < 18 ? 120 : 200;
  EXPECT_EQ(DepthLevels(load.output), expected);
  EXPECT_TRUE(log.Contains("Loaded keyframe " + dir + "/depthmap_5.bmp\n"));
  EXPECT_EQ(test::ProbeStreams(load.output, "audio"), 0);

  // A file that is not a picture ends the run as a failure, which keeps no
  // half-written output under the name.
  { std::ofstream(KeyframeFileName(dir + "/", 7)) << "not a bitmap"; }
  test::TestSession().video.CloseAllVideos();
  Open(clip);
  host.messages.clear();
  KeyframeTo3DJob broken = Job("broken.avi");
  broken.offline = broken.loadKeyframes = true;
  EXPECT_FALSE(ConvertVideoWithKeyframes(test::TestSession().video, broken));
  ASSERT_FALSE(host.messages.empty());
  EXPECT_EQ(host.messages[0], "Invalid keyframe file: " + dir + "/depthmap_7.bmp");
  EXPECT_FALSE(std::filesystem::exists(broken.output));
}

TEST_F(Keyframes, InteractiveEditingRunsTheEditorOnKeyframesOrOnEveryFrame) {
  const std::string editor = Editor();
  struct Case {
    const char* what;
    bool editAll, transparent;
    const char* level;
    int frames, calls;
  } cases[] = {
      {"key frames", false, false, "60", 30, 2},
      {"every frame", true, false, "60", 12, 12},
      {"every frame through the picture", true, true, "keep", 12, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir + "/editor.log");
    Open(c.frames == 30 ? test::TextureClip("to3d_cut.avi", kW, kH, 30, CutAt18)
                        : test::TextureClip("to3d_short.avi", kW, kH, 12, CutAt18));
    KeyframeTo3DJob job = Job("edited.avi");
    job.editorCommand = "'" + editor + "' " + c.level;
    job.editAll = c.editAll;
    job.transparentEdit = c.transparent;
    job.depthMapOutput = true;
    if (!c.editAll) job.readEachFrame = [](bool& editAll, bool&) { editAll = false; };
    ASSERT_TRUE(ConvertVideoWithKeyframes(test::TestSession().video, job));
    const std::vector<std::string> calls = EditorCalls();
    ASSERT_EQ(static_cast<int>(calls.size()), c.calls);
    EXPECT_EQ(calls[0], std::string(c.level) + " " + dir + "/depthmap.bmp");
    // The first frame's depth map starts as the frame's own picture.
    Image given;
    ASSERT_TRUE(LoadImage(dir + "/given_0.bmp", given));
    EXPECT_TRUE(test::SameBytes(given, test::TextureFrame(kW, kH, CutAt18(0))));
    const std::vector<int> levels = DepthLevels(job.output);
    ASSERT_EQ(static_cast<int>(levels.size()), c.frames);
    if (std::string(c.level) == "keep") {
      // The first map is the frame's own picture, its red and blue mean once
      // the green is taken out. Later frames carry it along the pan, and
      // the picture shown through their green while editing is taken out
      // again: each keeps the mean of red and blue of its own picture.
      for (int n = 0; n < c.frames; ++n) {
        const Image frame = test::TextureFrame(kW, kH, CutAt18(n));
        const int r = Px(frame, kW / 2, kH / 2, 0), b = Px(frame, kW / 2, kH / 2, 2);
        EXPECT_EQ(levels[n], (r + b) / 2) << n;
      }
    } else if (!c.editAll) {
      for (int n = 0; n < 30; ++n) EXPECT_EQ(levels[n], n < 18 ? 60 : 70) << n;
    } else {
      for (int n = 0; n < c.frames; ++n) EXPECT_EQ(levels[n], 60 + 10 * n) << n;
    }
    test::TestSession().video.CloseAllVideos();
  }
}

TEST_F(Keyframes, AnEditorThatCannotStartEndsTheRunWithItsMessage) {
  Open(test::TextureClip("to3d_cut.avi", kW, kH, 30, CutAt18));
  KeyframeTo3DJob job = Job("noeditor.avi");
  job.editorCommand = dir + "/no such editor";
  EXPECT_FALSE(ConvertVideoWithKeyframes(test::TestSession().video, job));
  ASSERT_FALSE(host.messages.empty());
  EXPECT_EQ(host.messages[0], "Unable to open editor. Please ensure you have specified the full path.");
  EXPECT_EQ(job.end, JobEnd::Failed);
  EXPECT_EQ(job.processing, 0);
  EXPECT_EQ(host.progressEnds, 1);
  EXPECT_EQ(OutputFolderOf("out.avi"), "");
  EXPECT_EQ(OutputFolderOf("/a b/c.avi"), "/a b/");
}

}  // namespace
}  // namespace vist
