// Video sources as people have them, converted end to end: every container
// the ffmpeg tool writes, with modern and old codecs and sound, sources of
// variable rate and sound that starts late. Clips are made at test time
// with the ffmpeg tool; what the conversion writes is read back with
// ffmpeg, so the checks never go through our own decoder.
//
// Every clip shows the same picture: pixel (x, y) of source frame n is
// (2x, 3y, 4n), except that the frame at half past each second is white
// (a flash); the sound is silent except for a 1 kHz beep from half past
// each second for a tenth of a second. In the output, the beeps must start
// within one frame of the flashes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "image/image.h"
#include "stereo/stereo.h"
#include "support/fake_host.h"
#include "support/fixtures.h"
#include "support/session.h"
#include "video/compressor.h"
#include "video/ffplayer.h"
#include "video/frame_image.h"
#include "video/vidtools.h"
#include "video/vplayer.h"
#include "workflows/video_jobs.h"
#include "workflows/wclips.h"

namespace vist {
namespace {

constexpr int kParallel = 0;

struct Source {
  const char* name;   // file name; the extension picks the container
  const char* video;  // ffmpeg video options
  const char* audio;  // ffmpeg audio options, "" for none
  int rate = 25;
  double seconds = 2;
  // Frames dropped by time stamp (a source of variable rate): the kept
  // frames keep their times.
  bool variable = false;
  double soundDelay = 0;  // the sound stream starts this much after the pictures
};

const char* const kH264 = "-c:v libx264 -preset ultrafast -crf 16 -g 12 -pix_fmt yuv420p";
const char* const kH264LongGop = "-c:v libx264 -preset ultrafast -crf 16 -pix_fmt yuv420p";
const char* const kHevc = "-c:v libx265 -preset ultrafast -crf 18 -g 12 -x265-params log-level=none -pix_fmt yuv420p";
const char* const kVp9 = "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -crf 20 -b:v 0 -g 12 -pix_fmt yuv420p";
const char* const kVp8 = "-c:v libvpx -deadline realtime -cpu-used 8 -crf 8 -b:v 1M -g 12 -pix_fmt yuv420p";
const char* const kAv1 = "-c:v libaom-av1 -cpu-used 8 -crf 20 -b:v 0 -g 12 -pix_fmt yuv420p";
const char* const kMpeg2 = "-c:v mpeg2video -q:v 2 -g 12 -bf 2 -pix_fmt yuv420p";
const char* const kMpeg4 = "-c:v mpeg4 -q:v 2 -g 12 -bf 2 -pix_fmt yuv420p";
const char* const kAac = "-c:a aac -b:a 128k";
const char* const kMp3 = "-c:a libmp3lame -b:a 128k";
const char* const kOpus = "-c:a libopus -b:a 96k";
const char* const kVorbis = "-c:a libvorbis -q:a 4";
const char* const kAc3 = "-c:a ac3 -b:a 192k";
const char* const kEac3 = "-c:a eac3 -b:a 192k";
const char* const kPcm = "-c:a pcm_s16le";
const char* const kPcmBe = "-c:a pcm_s16be";

// Containers x codecs x sound: each container with the picture codecs it
// holds, the sound codecs spread over them so that each meets several.
const Source kSources[] = {
    {"h264_aac.mp4", kH264, kAac},
    {"hevc_ac3.mp4", kHevc, kAc3},
    {"vp9_opus.mp4", kVp9, kOpus},
    {"av1_mp3.mp4", kAv1, kMp3},
    {"mpeg2_aac.mp4", kMpeg2, kAac},
    {"mpeg4_mp3.mp4", kMpeg4, kMp3},
    {"h264_silent.mp4", kH264, ""},
    {"h264_vorbis.mkv", kH264, kVorbis},
    {"hevc_eac3.mkv", kHevc, kEac3},
    {"vp9_opus.mkv", kVp9, kOpus},
    {"av1_pcm.mkv", kAv1, kPcm},
    {"mpeg2_ac3.mkv", kMpeg2, kAc3},
    {"mpeg4_aac.mkv", kMpeg4, kAac},
    {"h264_pcm.mov", kH264, kPcm},
    {"hevc_aac.mov", kHevc, kAac},
    {"mpeg4_mp3.mov", kMpeg4, kMp3},
    {"mpeg2_pcm.mov", kMpeg2, kPcm},
    {"h264_ac3.avi", kH264, kAc3},
    {"mpeg4_pcm.avi", kMpeg4, kPcm},
    {"mpeg2_ac3.avi", kMpeg2, kAc3},
    {"vp9_opus.webm", kVp9, kOpus},
    {"av1_opus.webm", kAv1, kOpus},
    {"vp8_vorbis.webm", kVp8, kVorbis},
    {"vp9_silent.webm", kVp9, ""},
    {"mpeg2_mp3.mpg", kMpeg2, kMp3, 30},
    {"mpeg2_ac3.mpg", kMpeg2, kAc3},
    {"mpeg2_pcm.mpg", kMpeg2, kPcmBe},
    {"h264_mp3.mpg", kH264, kMp3},
    {"mpeg4_mp3.mpg", kMpeg4, kMp3, 25, 4},
    {"h264_aac.ts", kH264LongGop, kAac},
    {"hevc_ac3.ts", kHevc, kAc3},
    {"mpeg2_mp3.ts", kMpeg2, kMp3, 30},
    {"mpeg4_aac.ts", kMpeg4, kAac},
    {"h264_eac3.ts", kH264, kEac3},
    {"h264_opus.ts", kH264, kOpus},
    {"h264_ac3.mts", kH264, kAc3},
    {"h264_aac.mts", kH264LongGop, kAac, 30},
    {"mpeg2_silent.ts", kMpeg2, ""},
    // Sound that starts half a second after the pictures.
    {"late_h264_aac.mp4", kH264, kAac, 25, 3, false, 0.5},
    {"late_h264_aac.mkv", kH264, kAac, 25, 3, false, 0.5},
    {"late_mpeg2_mp3.ts", kMpeg2, kMp3, 25, 3, false, 0.5},
    // Variable rate: about half the frames are gone, their neighbours
    // shown longer.
    {"vfr_h264_aac.mp4", kH264, kAac, 25, 4, true},
    {"vfr_h264_opus.mkv", kH264, kOpus, 30, 4, true},
    // A minute of a phone-like clip with 48 kHz sound.
    {"vfr60_h264_aac.mp4", kH264, kAac, 30, 60, true},
};

bool IsFlash(int n, int rate) { return n % rate == rate / 2; }
// Which frames a source of variable rate keeps (the flashes always).
// The last two always stay, so that the pictures end with the clip.
bool Kept(int n, int rate, int frames) { return IsFlash(n, rate) || n % 7 == 0 || n % 3 == 1 || n >= frames - 2; }

int Frames(const Source& s) { return static_cast<int>(std::lround(s.seconds * s.rate)); }

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Makes the clip; answers "" or the ffmpeg tool's complaint.
std::string Make(const Source& s, const std::string& path) {
  std::ostringstream cmd;
  const int half = s.rate / 2;
  const std::string flash = "eq(mod(N\\," + std::to_string(s.rate) + ")\\," + std::to_string(half) + ")";
  cmd << "ffmpeg -nostdin -v error -y -f lavfi -i \"nullsrc=s=64x48:r=" << s.rate << ":d=" << s.seconds
      << ",format=gbrp,geq=r='if(" << flash << ",255,2*X)':g='if(" << flash << ",255,3*Y)':b='if(" << flash
      << ",255,4*N)'";
  if (s.variable)
    cmd << ",select='eq(mod(n\\," << s.rate << ")\\," << half << ")+not(mod(n\\,7))+eq(mod(n\\,3)\\,1)+gte(n\\,"
        << Frames(s) - 2 << ")'";
  cmd << "\"";
  if (*s.audio) {
    // The beep starts at half past each second of the pictures' time.
    const double beepAt = 0.5 - s.soundDelay + (s.soundDelay > 0.5 ? 1 : 0);
    if (s.soundDelay > 0) cmd << " -itsoffset " << s.soundDelay;
    cmd << " -f lavfi -i \"aevalsrc='if(between(mod(t\\,1)\\," << beepAt << "\\," << beepAt + 0.1
        << "),0.7*sin(2*PI*1000*t),0)':s=48000:d=" << s.seconds - s.soundDelay << "\" -ac 2 " << s.audio;
  }
  cmd << " " << s.video;
  if (s.variable) cmd << " -fps_mode vfr";
  std::string ext = std::filesystem::path(path).extension().string();
  if (ext == ".mts") cmd << " -f mpegts";
  cmd << " " << Quote(path) << " 2>&1";
  std::string out;
  if (test::RunCommand(cmd.str(), &out) != 0 || !std::filesystem::exists(path)) return out.empty() ? "failed" : out;
  return "";
}

// Every picture the file holds, once each, as the ffmpeg tool decodes it.
std::vector<Image> Decoded(const std::string& path) {
  return test::ReadFrames(path, "-map 0:v:0 -fps_mode passthrough");
}

// Mean absolute difference of two pictures of one size.
double Difference(const Image& a, const Image& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return 255;
  double sum = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width() * 3; ++x) sum += std::abs(int(a.Row(y)[x]) - int(b.Row(y)[x]));
  return sum / (a.Width() * a.Height() * 3.0);
}

double MeanLevel(const Image& img) {
  double sum = 0;
  for (int y = 0; y < img.Height(); ++y)
    for (int x = 0; x < img.Width() * 3; ++x) sum += img.Row(y)[x];
  return sum / (img.Width() * img.Height() * 3.0);
}

Image Encoded(const Image& source) {
  Image left, right, out;
  float aspect = 0;
  EXPECT_TRUE(Decode3DImage(source, left, right, kParallel, false));
  EXPECT_TRUE(Encode3DImage(aspect, left, out, nullptr, right, kParallel, false));
  return out;
}

// Where each beep starts, in seconds: a loud sample after a fifth of a
// second of quiet.
std::vector<double> BeepStarts(const std::vector<int16_t>& sound, int rate) {
  std::vector<double> starts;
  long lastLoud = -rate;
  for (size_t i = 0; i < sound.size(); ++i) {
    if (std::abs(int(sound[i])) < 4000) continue;
    if (static_cast<long>(i) - lastLoud > rate / 5) starts.push_back(static_cast<double>(i) / rate);
    lastLoud = static_cast<long>(i);
  }
  return starts;
}

// The source's frame at time frame / rate: for a source of variable rate the
// last kept one.
int ShownAt(const Source& s, int frame) {
  int n = frame;
  if (s.variable)
    while (n > 0 && !Kept(n, s.rate, Frames(s))) --n;
  return n;
}

// Index among the decoded source frames of the frame shown at output frame
// `frame`.
int SourceIndex(const Source& s, int frame) {
  const int shown = ShownAt(s, frame);
  if (!s.variable) return shown;
  int index = 0;
  for (int n = 0; n < shown; ++n) index += Kept(n, s.rate, Frames(s)) ? 1 : 0;
  return index;
}

// `picture` is source frame `index` as ffmpeg decodes it (our colour
// conversion may differ by a step), and nearer to it than to its neighbours.
void ExpectSourceFrame(const Image& picture, const std::vector<Image>& source, int index) {
  ASSERT_LT(index, static_cast<int>(source.size()));
  const double here = Difference(picture, Encoded(source[index]));
  EXPECT_LT(here, 1.0) << "source frame " << index;
  for (int other : {index - 1, index + 1}) {
    if (other < 0 || other >= static_cast<int>(source.size()) || Difference(source[other], source[index]) <= 0.5)
      continue;
    EXPECT_LT(here, Difference(picture, Encoded(source[other]))) << "source frame " << index << " or " << other;
  }
}

// The source's length in output frames: its video stream's duration where
// the container keeps one (an AVI may hold a frame more than was encoded),
// else the length it was made with (MPEG streams only estimate theirs).
int ExpectedFrames(const Source& s, const std::string& path) {
  const std::string ext = std::filesystem::path(path).extension().string();
  if (ext == ".mpg" || ext == ".ts" || ext == ".mts") return Frames(s);
  std::string out;
  test::RunCommand("ffprobe -v error -select_streams v:0 -show_entries stream=duration -of csv=p=0 " + Quote(path),
                   &out);
  char* end = nullptr;
  const double seconds = std::strtod(out.c_str(), &end);
  return end != out.c_str() && seconds > 0 ? static_cast<int>(std::lround(seconds * s.rate)) : Frames(s);
}

void PrintTo(const Source& s, std::ostream* os) { *os << s.name; }

class Sources : public ::testing::TestWithParam<Source> {
 protected:
  void TearDown() override { test::TestSession().video.CloseAllVideos(); }

  // Converts `path` from `start`, parallel to parallel, into lossless AVI.
  ConvertJob Convert(const std::string& path, const std::string& output, long start, bool sound, long frames) {
    Image first;
    char err[kVideoErrorSize] = {};
    int32_t length = 0;
    Session& session = test::TestSession();
    EXPECT_TRUE(session.video.OpenVideoForProcessing(length, path.c_str(), first, VIDEO_3D, err)) << err;
    session.video.SetVideoStereoFormat(kParallel);
    ConvertJob job;
    job.output = output;
    job.encoderType = ENCODER_LOSSLESS_AVI;
    job.outputFormat = kParallel;
    job.startFrame = start;
    job.withAudio = sound;
    job.stopAfter = frames > 0;
    job.stopCount = frames;
    const Status done = ConvertVideo(session.video, session.filters, session.pool, job);
    EXPECT_TRUE(done.ok()) << done.reason();
    session.video.CloseAllVideos();
    return job;
  }

  test::FakeHost host;
};

TEST_P(Sources, ConvertFrameExactWithSoundOnTheFlashes) {
  const Source& s = GetParam();
  const std::string dir = test::TempDir();
  const std::string path = dir + "/" + s.name;
  const std::string problem = Make(s, path);
  if (!problem.empty()) GTEST_SKIP() << "the installed ffmpeg cannot make " << s.name << ": " << problem;
  const int frames = ExpectedFrames(s, path);

  // Length and rate as the decoder reports them.
  vidPlayFF player;
  int32_t length = 0;
  char err[kVideoErrorSize] = {};
  OpenOptions options;
  options.audioToCaller = 1;
  ASSERT_TRUE(player.Open(path.c_str(), length, options, err)) << err;
  EXPECT_NEAR(player.frameRate, s.rate, 0.01);
  EXPECT_EQ(length, frames);
  EXPECT_EQ(player.hasAudio, *s.audio ? 1 : 0) << player.SoundProblem();
  player.Close();

  // The whole clip with sound: frame count = duration x rate, the first
  // frame as ffmpeg decodes it, the flashes on their frames.
  const std::vector<Image> source = Decoded(path);
  ASSERT_GE(source.size(), 2u);
  const std::string whole = dir + "/whole.avi";
  ConvertJob job = Convert(path, whole, 0, *s.audio != '\0', 0);
  EXPECT_EQ(job.end, JobEnd::Finished);
  EXPECT_EQ(job.framesWritten, frames);
  const std::vector<Image> written = Decoded(whole);
  ASSERT_EQ(static_cast<int>(written.size()), frames);
  ExpectSourceFrame(written[0], source, 0);
  std::vector<double> flashes;
  for (int i = 0; i < frames; ++i) {
    const bool white = MeanLevel(written[i]) > 200;
    EXPECT_EQ(white, IsFlash(ShownAt(s, i), s.rate)) << "output frame " << i;
    if (white && (i == 0 || MeanLevel(written[i - 1]) <= 200)) flashes.push_back(static_cast<double>(i) / s.rate);
  }
  ASSERT_EQ(flashes.size(), static_cast<size_t>(s.seconds));
  if (*s.audio) {
    const int soundRate = 8000;
    const std::vector<int16_t> sound = test::ReadSound(whole, soundRate);
    EXPECT_NEAR(static_cast<double>(sound.size()) / soundRate, static_cast<double>(frames) / s.rate, 1.0 / s.rate);
    const std::vector<double> beeps = BeepStarts(sound, soundRate);
    ASSERT_EQ(beeps.size(), flashes.size());
    for (size_t i = 0; i < beeps.size(); ++i) EXPECT_NEAR(beeps[i], flashes[i], 1.0 / s.rate) << "beep " << i;
    // Before the sound starts there is silence, not sound moved forward.
    if (s.soundDelay > 0) {
      EXPECT_GE(beeps[0], s.soundDelay - 1.0 / s.rate);
    }
  } else {
    EXPECT_EQ(test::ProbeStreams(whole, "audio"), 0);
  }

  // --start N gives source frame N, for a frame past several key frames and
  // one just after the first.
  for (int n : {frames - 9, 1}) {
    SCOPED_TRACE(n);
    const std::string part = dir + "/from" + std::to_string(n) + ".avi";
    Convert(path, part, n, false, 2);
    const std::vector<Image> from = Decoded(part);
    ASSERT_EQ(from.size(), 2u);
    EXPECT_EQ(from[0].Width(), written[n].Width());
    EXPECT_TRUE(test::SameBytes(from[0], written[n]));
    EXPECT_TRUE(test::SameBytes(from[1], written[n + 1]));
    ExpectSourceFrame(from[0], source, SourceIndex(s, n));
  }
}

// Sound asked for from a source whose sound cannot be decoded: the person
// is warned and the video is written silent; not asked for, no warning.
TEST(SourcesSound, UndecodableSoundAskedForIsAWarning) {
  const std::string dir = test::TempDir();
  const std::string made = dir + "/pcm.mkv", path = dir + "/unknown.mkv";
  ASSERT_EQ(test::RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i \"nullsrc=s=64x48:r=25:d=1,format=gbrp,"
                             "geq=r='2*X':g='3*Y':b='4*N'\" -f lavfi -i sine=sample_rate=48000:d=1 -c:v libx264 "
                             "-c:a pcm_s16le " +
                             Quote(made)),
            0);
  std::ifstream in(made, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t at = bytes.find("A_PCM/INT/LIT");
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, 13, "A_XYZ/INT/LIT");  // a sound format no decoder knows
  std::ofstream(path, std::ios::binary) << bytes;

  Session& session = test::TestSession();
  for (bool sound : {true, false}) {
    SCOPED_TRACE(sound);
    test::FakeHost host;
    Image first;
    char err[kVideoErrorSize] = {};
    int32_t length = 0;
    ASSERT_TRUE(session.video.OpenVideoForProcessing(length, path.c_str(), first, VIDEO_3D, err)) << err;
    session.video.SetVideoStereoFormat(kParallel);
    ConvertJob job;
    job.output = dir + "/out.avi";
    job.encoderType = ENCODER_LOSSLESS_AVI;
    job.outputFormat = kParallel;
    job.withAudio = sound;
    ASSERT_TRUE(ConvertVideo(session.video, session.filters, session.pool, job));
    session.video.CloseAllVideos();
    EXPECT_EQ(job.framesWritten, 25);
    EXPECT_EQ(test::ProbeStreams(job.output, "audio"), 0);
    if (sound) {
      ASSERT_EQ(host.messages.size(), 1u);
      EXPECT_EQ(host.messages[0],
                "Warning: The sound of this file cannot be decoded: its format is unknown to FFmpeg. The video is "
                "written without sound.");
    } else {
      EXPECT_TRUE(host.messages.empty());
    }
  }
}

std::string CaseName(const ::testing::TestParamInfo<Source>& info) {
  std::string name = info.param.name;
  for (char& c : name)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Generated, Sources, ::testing::ValuesIn(kSources), CaseName);

}  // namespace
}  // namespace vist
