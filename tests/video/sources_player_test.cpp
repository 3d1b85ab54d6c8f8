// The FFmpeg player on sources as people have them: sound placed by its time
// stamps for every sound codec, portrait phone clips turned upright, sound
// that cannot be decoded named. Clips are made at test time with the ffmpeg
// tool into a temporary folder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "support/fake_host.h"
#include "support/fixtures.h"
#include "video/clips.h"
#include "video/ffplayer.h"

namespace vist {
namespace {

constexpr int kRate = 48000;

std::string Quote(const std::string& s) { return "'" + s + "'"; }

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Opens `path` for a caller that takes the sound.
struct Player {
  vidPlayFF ff;
  int32_t length = 0;
  char err[kVideoErrorSize] = {};
  bool ok = false;
  explicit Player(const std::string& path) {
    OpenOptions o;
    o.audioToCaller = 1;
    ok = ff.Open(path.c_str(), length, o, err);
  }
  // Reads `frames` frames (all when negative) and answers the sound that
  // came with them, one channel.
  std::vector<int16_t> Sound(int frames = -1) {
    std::vector<int16_t> left;
    auto take = [&] {
      AudioFrame* a = nullptr;
      if (ff.GetAudioFrame(&a)) {
        const int channels = ff.channels;
        const int16_t* s = reinterpret_cast<const int16_t*>(a->data);
        for (int i = 0; i + channels <= a->used / 2; i += channels) left.push_back(s[i]);
      }
      ff.audio.used = 0;
      ff.audio.consumed = 1;
    };
    take();
    VideoFrame f;
    for (int n = 0; (frames < 0 || n < frames) && ff.GetNextFrame(f); ++n) take();
    take();
    return left;
  }
};

// First sample louder than half of full scale (the beep; the tone under it
// stays below), in seconds; -1 when none.
double Onset(const std::vector<int16_t>& s) {
  for (size_t i = 0; i < s.size(); ++i)
    if (std::abs(int(s[i])) > 16000) return static_cast<double>(i) / kRate;
  return -1;
}

struct SoundCase {
  const char* name;
  const char* audio;
  double delay;             // the sound stream starts this much after the pictures
  double within = 0.001;  // seconds
};

// A 2 s clip whose sound is a quiet 440 Hz tone with a loud 1 kHz beep at
// 0.75 s of the pictures' time.
std::string MakeSoundClip(const std::string& dir, const SoundCase& c, std::string* complaint) {
  const std::string path = dir + "/" + c.name;
  const double beep = 0.75 - c.delay;
  std::ostringstream cmd;
  cmd << "ffmpeg -nostdin -v error -y -f lavfi -i nullsrc=s=64x48:r=25:d=2";
  if (c.delay > 0) cmd << " -itsoffset " << c.delay;
  cmd << " -f lavfi -i \"aevalsrc='0.2*sin(2*PI*440*t)+if(between(t\\," << beep << "\\," << beep + 0.1
      << "),0.7*sin(2*PI*1000*t),0)':s=48000:d=" << 2 - c.delay << "\" -ac 2 " << c.audio
      << " -c:v libx264 -preset ultrafast -g 12 -pix_fmt yuv420p " << Quote(path) << " 2>&1";
  if (test::RunCommand(cmd.str(), complaint) != 0) return "";
  return path;
}

// The first output frame's time is where the sound starts, for every sound
// codec and container: the beep at 0.75 s is heard at 0.75 s (within a
// millisecond), also when the sound stream starts late, and after a jump.
// The first samples equal ffmpeg's own decoding of the sound (no priming
// packet lost to the rewind, which made the start a fade-in).
TEST(FFPlayerSound, PlacedByTimeStampsForEveryCodec) {
  const SoundCase cases[] = {
      {"aac.mp4", "-c:a aac -b:a 192k", 0},        {"mp3.mkv", "-c:a libmp3lame -b:a 192k", 0},
      {"opus.mp4", "-c:a libopus -b:a 128k", 0},   {"vorbis.mkv", "-c:a libvorbis -q:a 6", 0},
      // Matroska keeps whole milliseconds: the writer moves the pictures 7 ms
      // later and leaves the sound, so by the file's own times the beep is
      // 7 ms early; within one Opus frame.
      {"opus.mkv", "-c:a libopus -b:a 128k", 0, 0.02},
      {"ac3.mkv", "-c:a ac3 -b:a 384k", 0},        {"eac3.mp4", "-c:a eac3 -b:a 384k", 0},
      {"pcm.mov", "-c:a pcm_s16le", 0},            {"mp3.ts", "-c:a libmp3lame -b:a 192k", 0},
      {"late_aac.mp4", "-c:a aac -b:a 192k", 0.5}, {"late_vorbis.mkv", "-c:a libvorbis -q:a 6", 0.5},
      {"late_ac3.ts", "-c:a ac3 -b:a 384k", 0.5},
  };
  const std::string dir = test::TempDir();
  for (const SoundCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string complaint;
    const std::string path = MakeSoundClip(dir, c, &complaint);
    if (path.empty()) {
      ADD_FAILURE() << "ffmpeg cannot make " << c.name << ": " << complaint;
      continue;
    }
    Player p(path);
    ASSERT_TRUE(p.ok) << p.err;
    ASSERT_EQ(p.ff.hasAudio, 1) << p.ff.SoundProblem();
    const std::vector<int16_t> sound = p.Sound();
    EXPECT_NEAR(Onset(sound), 0.75, c.within);
    EXPECT_NEAR(static_cast<double>(sound.size()) / kRate, 2.0, 0.05);
    if (c.delay > 0) {
      // Silence until the sound starts (an AAC encoder's lead-in may leave
      // a trace just before; the tone itself is 6500 loud).
      const size_t quiet = static_cast<size_t>((c.delay - 0.01) * kRate);
      ASSERT_GT(sound.size(), quiet);
      int loudest = 0;
      for (size_t i = 0; i < quiet; ++i) loudest = std::max(loudest, std::abs(int(sound[i])));
      EXPECT_LT(loudest, 200);
    }
    // The first samples have the shape of ffmpeg's own decoding (which
    // keeps what some codecs put before the first time stamp, so the two
    // are lined up on the beep).
    const std::string raw = dir + "/sound.pcm";
    ASSERT_EQ(test::RunCommand("ffmpeg -nostdin -v error -y -i " + Quote(path) +
                               " -map 0:a:0 -f s16le -c:a pcm_s16le -ac 2 " + Quote(raw)),
              0);
    const std::string bytes = ReadAll(raw);
    std::vector<int16_t> theirs;
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
      int16_t s;
      memcpy(&s, bytes.data() + i, 2);
      theirs.push_back(s);
    }
    const long shift = std::lround((Onset(theirs) - Onset(sound)) * kRate);
    const size_t from = static_cast<size_t>(std::llround(c.delay * kRate));  // our first sound sample
    ASSERT_GE(static_cast<long>(from) + shift, 0);
    ASSERT_GT(sound.size(), from + 2048);
    ASSERT_GT(theirs.size(), from + shift + 2048);
    double diff = 0;
    for (size_t i = from; i < from + 2048; ++i) diff += std::abs(int(sound[i]) - int(theirs[i + shift]));
    EXPECT_LT(diff / 2048, 60.0);  // the tone alone is about 4200 on average
    // After a jump to 0.4 s the beep comes 0.35 s into the sound.
    ASSERT_TRUE(p.ff.Seek(10));
    EXPECT_NEAR(Onset(p.Sound(20)), 0.35, c.within);
    // And from the start again.
    ASSERT_TRUE(p.ff.Seek(0));
    EXPECT_NEAR(Onset(p.Sound(25)), 0.75, c.within);
  }
}

// Phone clips stored on their side carry a display matrix: pictures come out
// upright, as the ffmpeg tool shows them, on every request and after a jump.
TEST(FFPlayerRotation, PortraitClipsComeOutUpright) {
  const std::string dir = test::TempDir();
  const std::string stored = dir + "/stored.mp4";
  // Blue with a red block at the top left of the stored picture.
  ASSERT_EQ(test::RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i \"color=c=blue:s=64x48:r=25:d=0.4,"
                             "drawbox=x=0:y=0:w=16:h=8:c=red:t=fill\" -c:v libx264 -pix_fmt yuv444p -g 4 " +
                             Quote(stored)),
            0);
  const std::string plain = ReadAll(stored);
  auto word = [](uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
    return s;
  };
  auto matrix = [&](std::initializer_list<uint32_t> v) {
    std::string s;
    for (uint32_t x : v) s += word(x);
    return s;
  };
  const std::string identity = matrix({0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000});
  const size_t at = plain.rfind(identity);  // the track's matrix (the movie's comes first)
  ASSERT_NE(at, std::string::npos);
  struct Case {
    int turn;  // clockwise
    std::string matrix;
    int redX, redY;  // where the red block lands
  } cases[] = {
      {90, matrix({0, 0x10000, 0, 0xFFFF0000, 0, 0, 48 << 16, 0, 0x40000000}), 44, 4},
      {180, matrix({0xFFFF0000, 0, 0, 0, 0xFFFF0000, 0, 64 << 16, 48 << 16, 0x40000000}), 60, 44},
      {270, matrix({0, 0xFFFF0000, 0, 0x10000, 0, 0, 0, 64 << 16, 0x40000000}), 4, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.turn);
    const std::string path = dir + "/turned" + std::to_string(c.turn) + ".mp4";
    {
      std::ofstream out(path, std::ios::binary);
      out << plain.substr(0, at) << c.matrix << plain.substr(at + identity.size());
    }
    const bool sideways = c.turn != 180;
    const int w = sideways ? 48 : 64, h = sideways ? 64 : 48;
    const std::string raw = dir + "/upright.rgb";
    ASSERT_EQ(test::RunCommand("ffmpeg -nostdin -v error -y -i " + Quote(path) +
                               " -frames:v 1 -f rawvideo -pix_fmt rgb24 " + Quote(raw)),
              0);
    const std::string theirs = ReadAll(raw);
    ASSERT_EQ(theirs.size(), static_cast<size_t>(w) * h * 3);

    Player p(path);
    ASSERT_TRUE(p.ok) << p.err;
    EXPECT_EQ(p.ff.Rotation(), c.turn);
    for (int jump : {-1, 7}) {
      if (jump >= 0) {
        ASSERT_TRUE(p.ff.Seek(jump));
      }
      VideoFrame f;
      ASSERT_TRUE(p.ff.GetNextFrame(f));
      ASSERT_EQ(f.width, w);
      ASSERT_EQ(f.height, h);
      const std::vector<uint8_t> ours = test::FramePixels(f);
      double diff = 0;
      for (size_t i = 0; i < ours.size(); ++i) diff += std::abs(int(ours[i]) - int(uint8_t(theirs[i])));
      EXPECT_LT(diff / ours.size(), 1.0);
      const uint8_t* red = ours.data() + (static_cast<size_t>(c.redY) * w + c.redX) * 3;
      EXPECT_GT(red[0], 200);
      EXPECT_LT(red[2], 80);
      const uint8_t* blue = ours.data() + (static_cast<size_t>(h - 1 - c.redY) * w + (w - 1 - c.redX)) * 3;
      EXPECT_LT(blue[0], 80);
      EXPECT_GT(blue[2], 200);
    }
  }
}

// A copy of a small Matroska clip with one codec name replaced by one no
// decoder knows.
std::string UnknownCodecClip(const std::string& dir, const std::string& known, const std::string& unknown) {
  const std::string made = dir + "/known.mkv", path = dir + "/unknown.mkv";
  if (test::RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i nullsrc=s=64x48:r=25:d=1 -f lavfi -i "
                       "sine=sample_rate=48000:d=1 -c:v libx264 -c:a pcm_s16le " +
                       Quote(made)) != 0)
    return "";
  std::string bytes = ReadAll(made);
  const size_t at = bytes.find(known);
  if (at == std::string::npos || known.size() != unknown.size()) return "";
  bytes.replace(at, known.size(), unknown);
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// Sound in a format no decoder knows: the pictures play, the reason is
// kept for the person, and the file is silent rather than refused.
TEST(FFPlayerSound, UndecodableSoundIsNamedAndThePicturesPlay) {
  const std::string path = UnknownCodecClip(test::TempDir(), "A_PCM/INT/LIT", "A_XYZ/INT/LIT");
  ASSERT_FALSE(path.empty());
  test::LogCapture log;
  Player p(path);
  ASSERT_TRUE(p.ok) << p.err;
  EXPECT_EQ(p.ff.hasAudio, 0);
  EXPECT_EQ(p.ff.SoundProblem(), "The sound of this file cannot be decoded: its format is unknown to FFmpeg");
  EXPECT_TRUE(log.Contains("The sound of this file cannot be decoded: its format is unknown to FFmpeg. "
                           "Continuing without audio.\n"));
  EXPECT_TRUE(p.Sound().empty());
  EXPECT_EQ(p.length, 25);

  // A clip that has no sound at all has no problem to report.
  Player silent(test::ClipPath("huffyuv.avi"));
  ASSERT_TRUE(silent.ok);
  EXPECT_EQ(silent.ff.SoundProblem(), "");
}

// Pictures no decoder can read: the file is refused with the reason, and no
// advice to install anything.
TEST(FFPlayer, UndecodableVideoIsRefusedWithItsReason) {
  const std::string path = UnknownCodecClip(test::TempDir(), "V_MPEG4/ISO/AVC", "V_XYZZY/ISO/AVC");
  ASSERT_FALSE(path.empty());
  Player p(path);
  EXPECT_FALSE(p.ok);
  EXPECT_STREQ(p.err, "Unable to decode the video of this file: its format is unknown to FFmpeg.");
  EXPECT_EQ(p.ff.isOpen, 0);
}

}  // namespace
}  // namespace vist
