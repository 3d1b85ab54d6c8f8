// Playback on the recording display, on a virtual clock: the pictures' order
// and pace, frames skipped behind a slow display, the resume time, the right
// video's offset, and the sound heard in step with the pictures over a
// minute. The sound device is a stand-in that takes blocks from the sound
// queue on the same virtual clock, as SDL's audio thread does in real time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "display/dispatcher.h"
#include "display/recording.h"
#include "image/imagefile.h"
#include "support/fixtures.h"
#include "support/fake_host.h"
#include "support/session.h"
#include "video/vidplay.h"
#include "video/vidtools.h"
#include "workflows/video_play.h"
#include "workflows/wclips.h"

namespace vist {
namespace {

using test::LogCapture;

class VirtualSound;

// Milliseconds that pass only when somebody sleeps.
struct VirtualTime {
  int64_t now = 100000;
  VirtualSound* device = nullptr;
  void Sleep(int ms);
};

// Takes one block of the sound queue every block's duration while running,
// and keeps each with the time it was taken.
class VirtualSound final : public SoundDevice {
 public:
  explicit VirtualSound(VirtualTime& time) : time_(time) { time.device = this; }
  ~VirtualSound() override { time_.device = nullptr; }

  bool Open(int& rate, int& channels, int blockFrames, std::string&) override {
    rate_ = rate;
    channels_ = channels;
    blockBytes_ = blockFrames * channels * 2;
    blockMs_ = 1000.0 * blockFrames / rate;
    running_ = false;
    ++opens;
    return true;
  }
  void Resume() override {
    if (running_) return;
    running_ = true;
    nextAt_ = static_cast<double>(time_.now);
  }
  void Close() override { running_ = false; }
  int64_t ClockMs() override { return time_.now; }

  void Tick() {
    while (running_ && static_cast<double>(time_.now) >= nextAt_) {
      Block b;
      b.at = nextAt_;
      std::vector<uint8_t> bytes(static_cast<size_t>(blockBytes_));
      const int before = ProgramSoundQueue().Underflows();
      ProgramSoundQueue().Fill(bytes.data(), blockBytes_, static_cast<int64_t>(std::floor(nextAt_)));
      b.silent = ProgramSoundQueue().Underflows() != before;
      b.samples.resize(bytes.size() / 2);
      std::memcpy(b.samples.data(), bytes.data(), bytes.size());
      blocks.push_back(std::move(b));
      nextAt_ += blockMs_ * skew;
    }
  }

  // The first channel's sample heard at `t`; -1 when nothing or silence
  // for an underflow is playing.
  int SampleAt(int64_t t) const {
    for (const Block& b : blocks) {
      const double into = static_cast<double>(t) - b.at;
      if (into < 0 || into >= blockMs_) continue;
      if (b.silent) return -1;
      const size_t frame = static_cast<size_t>(into * rate_ / 1000.0);
      return b.samples[frame * static_cast<size_t>(channels_)];
    }
    return -1;
  }
  // Blocks of silence played for an underflow before `t`.
  int UnderflowsBefore(int64_t t) const {
    int n = 0;
    for (const Block& b : blocks) n += b.silent && b.at < static_cast<double>(t) ? 1 : 0;
    return n;
  }

  struct Block {
    double at = 0;
    bool silent = false;
    std::vector<int16_t> samples;
  };
  std::vector<Block> blocks;
  int opens = 0;
  // How much longer than nominal a block takes: a sound card's clock is
  // never quite the system's.
  double skew = 1.0;

 private:
  VirtualTime& time_;
  int rate_ = 0, channels_ = 0, blockBytes_ = 0;
  double blockMs_ = 0, nextAt_ = 0;
  bool running_ = false;
};

void VirtualTime::Sleep(int ms) {
  for (int i = 0; i < ms; ++i) {
    ++now;
    if (device != nullptr) device->Tick();
  }
}

// The recording display, noting when each picture was shown; a slow one
// takes `showMs` of the virtual clock per picture.
class TimedDisplay final : public DisplayBackend {
 public:
  TimedDisplay(RecordingDisplay& screen, VirtualTime& time) : screen_(screen), time_(time) {}
  void ScreenSize(int& w, int& h) override { screen_.ScreenSize(w, h); }
  Status Open(const DisplayOpenRequest& r) override { return screen_.Open(r); }
  int Show(const Image& first, const Image& second, int fit, float aspect) override {
    shownAt.push_back(time_.now);
    const int e = screen_.Show(first, second, fit, aspect);
    time_.Sleep(showMs);
    return e;
  }
  int Query() override { return screen_.Query(); }
  void Close(int code) override { screen_.Close(code); }

  int showMs = 0;
  std::vector<int64_t> shownAt;

 private:
  RecordingDisplay& screen_;
  VirtualTime& time_;
};

class Playback : public ::testing::Test {
 protected:
  void SetUp() override {
    request.clockMs = [this] { return static_cast<uint32_t>(time.now); };
    request.sleepMs = [this](int ms) { time.Sleep(ms); };
    request.soundDevice = &sound;
    request.displayID = 0;  // Parallel, in a window filling the 160 x 120 screen
    request.inputFormat = 0;
  }
  void TearDown() override { video().CloseAllVideos(); }

  VideoSlots& video() { return test::TestSession().video; }
  Status Play() {
    return PlayVideo(video(), test::TestSession().filters, test::TestSession().pool, display, request, result);
  }
  // The frame of a counting clip a recorded picture shows, read at (x, y).
  int FrameShown(size_t i, int x = 40, int y = 60) const {
    const uint8_t* p = screen.frames.at(i).left.Row(y) + 3 * x;
    return test::CountedFrame(p[0], p[1]);
  }

  test::FakeHost host;
  VirtualTime time;
  VirtualSound sound{time};
  RecordingDisplay screen{160, 120};
  TimedDisplay timed{screen, time};
  DisplayDispatcher display{timed, timed};
  PlayRequest request;
  PlayResult result;
};

TEST_F(Playback, FramesComeInOrderAtTheFileRateAndAllAreCounted) {
  request.path = test::CountingClip(60, 5, false);
  ASSERT_FALSE(request.path.empty());
  request.sound = false;
  LogCapture log;
  ASSERT_TRUE(Play().ok());
  EXPECT_FALSE(result.editing);
  EXPECT_EQ(result.shown, 300);
  EXPECT_EQ(result.skipped, 0);
  EXPECT_EQ(result.resumeAt, -1);  // the source ran out; no viewer stopped it
  ASSERT_EQ(screen.frames.size(), 300u);
  ASSERT_EQ(timed.shownAt.size(), 300u);
  for (size_t i = 0; i < screen.frames.size(); ++i) {
    ASSERT_EQ(FrameShown(i), static_cast<int>(i)) << i;
    // Picture i is due i x 200 ms after the first, on an exact schedule
    // (no whole-millisecond rounding adding up).
    EXPECT_NEAR(timed.shownAt[i] - timed.shownAt[0], 200.0 * i, 12.0) << i;
  }
  EXPECT_TRUE(log.Contains("Frame delay: 200.000000\n"));
  EXPECT_TRUE(log.Contains("Frames skipped: 0 (0.000000 %)\n"));
  EXPECT_EQ(screen.calls.back(), "close code=0");
  EXPECT_FALSE(video().Player(0).IsOpen());  // the player closes what it opened
}

TEST_F(Playback, ASlowDisplayMakesTheDecoderSkipAndTheSkipsAreCounted) {
  request.path = test::CountingClip(60, 5, false);
  request.sound = false;
  timed.showMs = 500;  // two and a half frames per picture
  LogCapture log;
  ASSERT_TRUE(Play().ok());
  // Time still runs at the file's rate: a minute takes about 120 pictures,
  // and every frame of the file is either shown or skipped.
  EXPECT_NEAR(result.shown, 120, 2);
  EXPECT_GE(result.skipped + result.shown, 297);
  EXPECT_LE(result.skipped + result.shown, 300);
  ASSERT_EQ(screen.frames.size(), static_cast<size_t>(result.shown));
  int gaps = 0;
  for (size_t i = 1; i < screen.frames.size(); ++i) {
    const int step = FrameShown(i) - FrameShown(i - 1);
    ASSERT_GE(step, 2) << i;  // never the same picture twice, never late ones
    ASSERT_LE(step, 3) << i;
    gaps += step - 1;
  }
  EXPECT_EQ(gaps + FrameShown(0), result.skipped);
  char line[80];
  std::snprintf(line, sizeof line, "Frames skipped: %d (%f %%)\n", result.skipped,
                100.0 * result.skipped / (result.skipped + result.shown));
  EXPECT_TRUE(log.Contains(line)) << log.text;
}

TEST_F(Playback, AKeyStopsAFileAndTheReachedTimeResumesIt) {
  request.path = test::CountingClip(60, 5, false);
  request.sound = false;
  request.startAt = 10;  // 5 frames per second: frame 50
  screen.PressKey(27, 20);
  ASSERT_TRUE(Play().ok());
  ASSERT_FALSE(screen.frames.empty());
  EXPECT_EQ(result.startFrame, 50);
  EXPECT_EQ(FrameShown(0), 50);
  EXPECT_GT(result.lastEvent, 0);
  EXPECT_EQ(FrameShown(screen.frames.size() - 1), result.ReachedFrame() - 1);
  EXPECT_EQ(result.resumeAt, static_cast<long>(result.ReachedFrame() / 5));
  EXPECT_GE(result.resumeAt, 13);

  // Playing again from there starts at the frame of that whole second.
  const long resume = result.resumeAt;
  screen.frames.clear();
  request.startAt = resume;
  screen.PressKey(27, 3);
  ASSERT_TRUE(Play().ok());
  ASSERT_FALSE(screen.frames.empty());
  EXPECT_EQ(FrameShown(0), resume * 5);
}

TEST_F(Playback, TwoVideosOfTheMainWindowKeepTheSliderOffset) {
  const std::string left = test::EyeClip("play_left.avi", 40, "25", false, false);
  const std::string right = test::EyeClip("play_right.avi", 40, "25", true, false);
  ASSERT_FALSE(left.empty());
  ASSERT_FALSE(right.empty());
  Image first;
  OpenOptions o;
  o.audioToCaller = 1;
  int32_t length = 0;
  char err[kVideoErrorSize] = {};
  ASSERT_TRUE(video().OpenVideo(left.c_str(), first, VIDEO_LEFT, o, length, err)) << err;
  ASSERT_TRUE(video().OpenVideo(right.c_str(), first, VIDEO_RIGHT, o, length, err)) << err;
  request.path.clear();  // the main window's videos play, not a file
  request.sliderOffset = 5;
  request.startAt = 0;
  screen.PressKey(27, 10);
  ASSERT_TRUE(Play().ok());
  EXPECT_TRUE(result.editing);
  ASSERT_FALSE(screen.frames.empty());
  for (size_t i = 0; i < screen.frames.size(); ++i) {
    const Image& shot = screen.frames[i].left;
    // Parallel: the left eye on the left half; blue is 4 x the frame.
    const int l = shot.Row(60)[3 * 40 + 2] / 4, r = shot.Row(60)[3 * 120 + 2] / 4;
    EXPECT_EQ(l, static_cast<int>(i)) << i;
    EXPECT_EQ(r, static_cast<int>(i) + 5) << i;
  }
  // The videos stay open for the main window, which goes to where it stopped.
  EXPECT_TRUE(video().Player(0).IsOpen());
  EXPECT_TRUE(video().Player(1).IsOpen());
  EXPECT_EQ(result.ReachedFrame(), static_cast<int64_t>(screen.frames.size()));
  EXPECT_GE(result.resumeAt, 0);
}

TEST_F(Playback, TheTwoStreamsOfADualStreamFileAreTheTwoEyes) {
  request.path = test::DualStreamClip();
  ASSERT_FALSE(request.path.empty());
  request.dualStream = true;
  request.sound = false;
  ASSERT_TRUE(Play().ok());
  EXPECT_EQ(result.shown, 20);
  ASSERT_EQ(screen.frames.size(), 20u);
  for (size_t i = 0; i < screen.frames.size(); ++i) {
    const uint8_t* l = screen.frames[i].left.Row(60) + 3 * 40;
    const uint8_t* r = screen.frames[i].left.Row(60) + 3 * 120;
    // As the system's decoder does: slot 0 (the left eye) takes the second
    // stream, slot 1 the first; both at the same frame.
    EXPECT_EQ(l[2], 200) << i;
    EXPECT_EQ(r[2], 40) << i;
    EXPECT_EQ(l[0], static_cast<int>(i)) << i;
    EXPECT_EQ(r[0], static_cast<int>(i)) << i;
  }
  EXPECT_FALSE(video().Player(0).IsOpen());
  EXPECT_FALSE(video().Player(1).IsOpen());
}

TEST_F(Playback, AnImageSequenceShowsEachPictureForTwoSeconds) {
  std::vector<std::string> files;
  for (int n = 0; n < 3; ++n) {
    const Image sbs = test::MakeImage(64, 48, 3, [n](int, int, int c) { return uint8_t(c == 0 ? 10 * n : 0); });
    files.push_back(test::TempDir() + "/play_seq_" + std::to_string(n) + ".png");
    ASSERT_TRUE(SaveImage(files.back(), sbs, 1).ok());
  }
  int32_t count = 0;
  ASSERT_TRUE(video().OpenImageSequence(files, 0, count));
  video().SetVideoStereoFormat(0);
  request.path.clear();
  ASSERT_TRUE(Play().ok());
  EXPECT_TRUE(result.editing);
  EXPECT_EQ(result.shown, 3);
  ASSERT_EQ(screen.frames.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(FrameShown(i), static_cast<int>(10 * i)) << i;
    EXPECT_EQ(timed.shownAt[i] - timed.shownAt[0], static_cast<int64_t>(2000 * i)) << i;
  }
}

TEST_F(Playback, RefusalsShowTheirMessageAndShowNothing) {
  request.path.clear();
  Status s = Play();
  EXPECT_FALSE(s.ok());
  EXPECT_EQ(s.reason(), kPlayNoFile);
  request.path = std::string(VIST_BUILD_DIR) + "/no-such-video.avi";
  s = Play();
  EXPECT_FALSE(s.ok());
  EXPECT_NE(s.reason().find("Unable to open file"), std::string::npos) << s.reason();
  EXPECT_TRUE(screen.calls.empty());
  EXPECT_FALSE(video().Player(0).IsOpen());
}

// A minute of pictures with their sound: at every picture shown, the sample
// the device plays belongs to that picture's frame, give or take one; also
// when the sound card's clock runs 1% slow or fast against the system's.
TEST_F(Playback, SoundStaysInStepWithThePicturesForAMinute) {
  request.path = test::CountingClip(60, 5, true);
  ASSERT_FALSE(request.path.empty());
  request.sound = true;
  for (double skew : {1.0, 1.01, 0.99}) {
    SCOPED_TRACE(skew);
    sound.skew = skew;
    sound.blocks.clear();
    sound.opens = 0;
    screen.frames.clear();
    timed.shownAt.clear();
    ASSERT_TRUE(Play().ok());
    EXPECT_EQ(sound.opens, 1);
    EXPECT_EQ(result.skipped, 0);
    ASSERT_EQ(result.shown, 300);
    ASSERT_EQ(timed.shownAt.size(), 300u);
    int heard = 0, worst = 0;
    for (size_t i = 0; i < timed.shownAt.size(); ++i) {
      const int frame = FrameShown(i);
      ASSERT_EQ(frame, static_cast<int>(i));
      // A picture is shown at its start; the sound heard just after belongs to it.
      const int sample = sound.SampleAt(timed.shownAt[i] + 1);
      if (sample < 0) continue;
      ++heard;
      const int soundFrame = static_cast<int>(std::lround(sample / 100.0)) - 1;
      worst = std::max(worst, std::abs(soundFrame - frame));
    }
    EXPECT_LE(worst, 1);
    EXPECT_GE(heard, 295);  // the sound played under (nearly) every picture
    EXPECT_EQ(sound.UnderflowsBefore(timed.shownAt.back()), 0);
    // The pictures took the sound card's minute.
    EXPECT_NEAR(timed.shownAt.back() - timed.shownAt.front(), 299 * 200.0 * skew, 200.0);
  }
}

}  // namespace
}  // namespace vist
