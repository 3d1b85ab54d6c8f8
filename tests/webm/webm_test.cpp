// The two WebM libraries through their exports alone, loaded by name as the
// program loads them. What Vireoenc writes is checked with ffprobe and read
// back with Vireodec; files made by the ffmpeg tool check Vireodec on its own.
//
// Pictures show the pattern of the video tests: pixel (x, y) of frame k is
// (2x, 3y, 4k).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dynload.h"
#include "support/fixtures.h"
#include "webm/vireodec.h"
#include "webm/vireoenc.h"

namespace vist {
namespace {

struct Decoder {
  DynLib lib;
  VireoOpenVideo OpenVideo = nullptr;
  VireoFreeVideo FreeVideo = nullptr;
  VireoGrabVideoFrame GrabVideoFrame = nullptr;
  VireoGrabAudioData GrabAudioData = nullptr;
  VireoSeekToFrame SeekToFrame = nullptr;
  VireoSeekToTime SeekToTime = nullptr;
  VireoGetFrameIndex GetFrameIndex = nullptr;
  VireoGetPlayTime GetPlayTime = nullptr;
  VireoSetDiscardAudio SetDiscardAudio = nullptr;
  VireoGetErrorMessage GetErrorMessage = nullptr;
  Decoder() {
    EXPECT_TRUE(lib.Load("Vireodec.dll")) << lib.Error();
    OpenVideo = reinterpret_cast<VireoOpenVideo>(lib.Symbol("OpenVideo"));
    FreeVideo = reinterpret_cast<VireoFreeVideo>(lib.Symbol("FreeVideo"));
    GrabVideoFrame = reinterpret_cast<VireoGrabVideoFrame>(lib.Symbol("GrabVideoFrame"));
    GrabAudioData = reinterpret_cast<VireoGrabAudioData>(lib.Symbol("GrabAudioData"));
    SeekToFrame = reinterpret_cast<VireoSeekToFrame>(lib.Symbol("SeekToFrame"));
    SeekToTime = reinterpret_cast<VireoSeekToTime>(lib.Symbol("SeekToTime"));
    GetFrameIndex = reinterpret_cast<VireoGetFrameIndex>(lib.Symbol("GetFrameIndex"));
    GetPlayTime = reinterpret_cast<VireoGetPlayTime>(lib.Symbol("GetPlayTime"));
    SetDiscardAudio = reinterpret_cast<VireoSetDiscardAudio>(lib.Symbol("SetDiscardAudio"));
    GetErrorMessage = reinterpret_cast<VireoGetErrorMessage>(lib.Symbol("GetErrorMessage"));
  }
  std::string Error() const {
    int32_t n = 0;
    GetErrorMessage(nullptr, &n);
    std::string text(static_cast<size_t>(n), '\0');
    GetErrorMessage(text.data(), &n);
    text.resize(static_cast<size_t>(n));
    return text;
  }
};

struct Encoder {
  DynLib lib;
  VireoCreateVideo CreateVideo = nullptr;
  VireoFreeVideo FreeVideo = nullptr;
  VireoAddImage AddImage = nullptr;
  VireoAddAudio AddAudio = nullptr;
  VireoEncGetErrorMessage GetErrorMessage = nullptr;
  Encoder() {
    EXPECT_TRUE(lib.Load("Vireoenc.dll")) << lib.Error();
    CreateVideo = reinterpret_cast<VireoCreateVideo>(lib.Symbol("CreateVideo"));
    FreeVideo = reinterpret_cast<VireoFreeVideo>(lib.Symbol("FreeVideo"));
    AddImage = reinterpret_cast<VireoAddImage>(lib.Symbol("AddImage"));
    AddAudio = reinterpret_cast<VireoAddAudio>(lib.Symbol("AddAudio"));
    GetErrorMessage = reinterpret_cast<VireoEncGetErrorMessage>(lib.Symbol("GetErrorMessage"));
  }
  std::string Error() const {
    char text[2048] = {};
    int32_t n = sizeof text;
    GetErrorMessage(text, &n);
    return text;
  }
};

// Frame k of the pattern, blue-green-red with `bpp` bytes per pixel.
std::vector<uint8_t> PatternBgr(int w, int h, int bpp, int k) {
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * bpp, 0xEE);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &out[(static_cast<size_t>(y) * w + x) * bpp];
      p[0] = static_cast<uint8_t>(4 * k);
      p[1] = static_cast<uint8_t>(3 * y);
      p[2] = static_cast<uint8_t>(2 * x);
    }
  return out;
}

// Mean absolute difference of RGB rows against frame k of the pattern.
double PatternError(const std::vector<uint8_t>& rgb, int w, int h, int k) {
  double sum = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      sum += std::abs(p[0] - (2 * x & 255)) + std::abs(p[1] - (3 * y & 255)) + std::abs(p[2] - (4 * k & 255));
    }
  return sum / (3.0 * w * h);
}

// Interleaved 16-bit sound of `frames` sample frames from sample `from` on:
// a 440 Hz tone, or silence with a loud burst from sample `burst` for 20 ms.
std::vector<uint8_t> Sound(int channels, int rate, int64_t from, int frames, int64_t burst = -1) {
  std::vector<int16_t> s;
  for (int64_t i = from; i < from + frames; ++i) {
    double v = 0;
    if (burst < 0)
      v = 8000 * std::sin(2 * M_PI * 440 * static_cast<double>(i) / rate);
    else if (i >= burst && i < burst + rate / 50)
      v = 20000 * std::sin(2 * M_PI * 1000 * static_cast<double>(i) / rate);
    for (int c = 0; c < channels; ++c) s.push_back(static_cast<int16_t>(v));
  }
  std::vector<uint8_t> bytes(s.size() * 2);
  memcpy(bytes.data(), s.data(), bytes.size());
  return bytes;
}

struct Spec {
  int width, height, bpp;
  float rate;
  int frames;
  int channels, sampleRate;
  int64_t burstFrame = -1;  // the sound is silent but for a burst at this picture
};

// Writes a file through Vireoenc the way the program does: one picture and
// one picture's worth of sound at a time.
void Write(Encoder& enc, const std::string& path, const Spec& s) {
  void* h = nullptr;
  ASSERT_EQ(enc.CreateVideo(&h, path.c_str(), s.width, s.height, s.rate, s.bpp, s.width * s.height / 75, s.channels,
                            s.sampleRate),
            0)
      << enc.Error();
  int64_t written = 0;
  for (int k = 0; k < s.frames; ++k) {
    const uint32_t ms = static_cast<uint32_t>(std::llround(k * 1000.0 / s.rate));
    ASSERT_EQ(enc.AddImage(h, PatternBgr(s.width, s.height, s.bpp, k).data(), ms), 0) << enc.Error();
    if (s.channels == 0) continue;
    const int64_t until = std::llround((k + 1) * static_cast<double>(s.sampleRate) / s.rate);
    const int64_t burst = s.burstFrame >= 0 ? std::llround(s.burstFrame * s.sampleRate / s.rate) : -1;
    const std::vector<uint8_t> pcm = Sound(s.channels, s.sampleRate, written, static_cast<int>(until - written), burst);
    ASSERT_EQ(enc.AddAudio(h, pcm.data(), static_cast<int32_t>(pcm.size()), ms), 0) << enc.Error();
    written = until;
  }
  ASSERT_EQ(enc.FreeVideo(h), 0) << enc.Error();
}

std::map<std::string, std::string> Probe(const std::string& path, const std::string& stream) {
  std::string out;
  test::RunCommand("ffprobe -v error -count_frames -select_streams " + stream +
                       " -show_entries stream=codec_name,width,height,nb_read_frames,r_frame_rate,sample_rate,"
                       "channels:format=duration -of default=nw=1 '" +
                       path + "'",
                   &out);
  std::map<std::string, std::string> m;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    if (auto eq = line.find('='); eq != std::string::npos) m[line.substr(0, eq)] = line.substr(eq + 1);
  return m;
}

// Every picture and all the sound of a file, read on from where it stands.
struct Contents {
  std::vector<std::vector<uint8_t>> pictures;
  std::vector<int16_t> sound;
};

Contents ReadRest(Decoder& dec, void* h, const VireoStreamInfo& info) {
  Contents c;
  const int32_t size = info.width * info.height * 3;
  for (;;) {
    std::vector<uint8_t> picture(static_cast<size_t>(size));
    int32_t bytes = size;
    float skip = 0;
    EXPECT_EQ(dec.GrabVideoFrame(h, picture.data(), &bytes, &skip), 0) << dec.Error();
    if (bytes == 0) break;
    EXPECT_EQ(bytes, size);
    c.pictures.push_back(std::move(picture));
  }
  for (;;) {
    std::vector<int16_t> block(4096);
    int32_t bytes = static_cast<int32_t>(block.size() * 2);
    float skip = 0;
    EXPECT_EQ(dec.GrabAudioData(h, reinterpret_cast<uint8_t*>(block.data()), &bytes, &skip), 0) << dec.Error();
    if (bytes == 0) break;
    c.sound.insert(c.sound.end(), block.begin(), block.begin() + bytes / 2);
  }
  return c;
}

// Index of the first sample frame louder than half scale, -1 when none.
long FirstLoud(const std::vector<int16_t>& sound, int channels) {
  for (size_t i = 0; i < sound.size(); ++i)
    if (std::abs(sound[i]) > 10000) return static_cast<long>(i) / channels;
  return -1;
}

TEST(Vireo, WrittenFilesAreReadBackByFfprobeAndTheDecoder) {
  const Spec specs[] = {
      {64, 48, 3, 25.0f, 50, 2, 44100},
      {33, 17, 4, 29.97f, 30, 1, 22050},  // odd size, a fourth byte, NTSC rate, mono
      {64, 48, 3, 25.0f, 12, 0, 0},       // no sound
  };
  Encoder enc;
  Decoder dec;
  const std::string dir = test::TempDir();
  for (const Spec& s : specs) {
    SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height) + " channels " + std::to_string(s.channels));
    const std::string path = dir + "/clip" + std::to_string(s.width) + "_" + std::to_string(s.channels) + ".webm";
    Write(enc, path, s);

    auto v = Probe(path, "v:0");
    EXPECT_EQ(v["codec_name"], "vp8");
    EXPECT_EQ(v["width"], std::to_string(s.width));
    EXPECT_EQ(v["height"], std::to_string(s.height));
    EXPECT_EQ(v["nb_read_frames"], std::to_string(s.frames));
    EXPECT_EQ(v["r_frame_rate"], s.rate == 25.0f ? "25/1" : "30000/1001");
    // The container's length: the pictures, and the sound's last Vorbis
    // block may run a few milliseconds on.
    EXPECT_NEAR(std::stod(v["duration"]), s.frames / s.rate, 0.02);
    auto a = Probe(path, "a:0");
    if (s.channels > 0) {
      EXPECT_EQ(a["codec_name"], "vorbis");
      EXPECT_EQ(a["sample_rate"], std::to_string(s.sampleRate));
      EXPECT_EQ(a["channels"], std::to_string(s.channels));
    } else {
      EXPECT_EQ(a.count("codec_name"), 0u);
    }

    void* h = nullptr;
    VireoStreamInfo info{};
    ASSERT_EQ(dec.OpenVideo(&h, path.c_str(), &info), 0) << dec.Error();
    EXPECT_EQ(info.width, s.width);
    EXPECT_EQ(info.height, s.height);
    EXPECT_NEAR(info.frameRate, s.rate, 0.001);
    EXPECT_EQ(info.audioChannels, s.channels);
    EXPECT_EQ(info.audioSampleRate, static_cast<float>(s.sampleRate));
    EXPECT_NEAR(info.duration * info.frameRate, s.frames, 0.1);
    const Contents c = ReadRest(dec, h, info);
    ASSERT_EQ(static_cast<int>(c.pictures.size()), s.frames);
    for (int k : {0, s.frames / 2, s.frames - 1})
      EXPECT_LT(PatternError(c.pictures[k], s.width, s.height, k), 6.0) << "picture " << k;
    if (s.channels > 0) {
      const double seconds = static_cast<double>(c.sound.size()) / s.channels / s.sampleRate;
      EXPECT_NEAR(seconds, s.frames / s.rate, 0.03);
      // The tone itself: its loudness and its pitch, counted in zero
      // crossings of the first channel over the middle second's worth.
      double energy = 0;
      int crossings = 0;
      const size_t from = c.sound.size() / 4 / s.channels, to = from + static_cast<size_t>(s.sampleRate) / 2;
      for (size_t i = from; i < to && (i + 1) * s.channels < c.sound.size(); ++i) {
        const int a0 = c.sound[i * s.channels], a1 = c.sound[(i + 1) * s.channels];
        energy += double(a0) * a0;
        crossings += (a0 < 0) != (a1 < 0);
      }
      EXPECT_NEAR(std::sqrt(energy / double(to - from)), 8000 / std::sqrt(2.0), 600);
      EXPECT_NEAR(crossings, 440, 6);
    } else {
      EXPECT_TRUE(c.sound.empty());
    }
    int64_t index = 0, ms = 0;
    dec.GetFrameIndex(h, &index);
    dec.GetPlayTime(h, &ms);
    EXPECT_EQ(index, s.frames - 1);
    EXPECT_EQ(ms, std::llround((s.frames - 1) * 1000.0 / info.frameRate));
    EXPECT_EQ(dec.FreeVideo(h), 0);
  }
}

// A jump lands on a key frame at or before the picture asked for; skipping
// on from there gives the very picture reading on gives, and the sound
// continues from the same time.
TEST(Vireo, SeekAndSkipLandWhereReadingOnDoes) {
  Encoder enc;
  Decoder dec;
  const std::string path = test::TempDir() + "/seek.webm";
  const Spec s{64, 48, 3, 25.0f, 125, 2, 48000, 112};  // key frames at 0, 50 and 100; a burst at 4.48 s
  Write(enc, path, s);
  void* h = nullptr;
  VireoStreamInfo info{};
  ASSERT_EQ(dec.OpenVideo(&h, path.c_str(), &info), 0) << dec.Error();
  const Contents all = ReadRest(dec, h, info);
  ASSERT_EQ(all.pictures.size(), 125u);
  const long burst = FirstLoud(all.sound, 2);
  EXPECT_NEAR(burst, 112 * 48000 / 25, 96);
  const int32_t size = info.width * info.height * 3;
  std::vector<uint8_t> picture(static_cast<size_t>(size));
  for (int64_t target : {0, 1, 49, 50, 51, 107, 124}) {
    SCOPED_TRACE(target);
    int64_t reached = -1;
    ASSERT_EQ(dec.SeekToFrame(h, target, VIREO_SEEK_KEY_BEFORE, &reached), 0) << dec.Error();
    EXPECT_LE(reached, target);
    EXPECT_GE(reached, target - 51);
    int64_t index = 0;
    dec.GetFrameIndex(h, &index);
    EXPECT_EQ(index, reached - 1);
    // The sound skips as far as the pictures do.
    float soundSkip = static_cast<float>(target - reached) * 40.0f;
    int32_t none = 0;
    ASSERT_EQ(dec.GrabAudioData(h, nullptr, &none, &soundSkip), 0) << dec.Error();
    EXPECT_EQ(none, 0);
    float skip = static_cast<float>(target - reached) * 40.0f;
    int32_t bytes = size;
    ASSERT_EQ(dec.GrabVideoFrame(h, picture.data(), &bytes, &skip), 0) << dec.Error();
    ASSERT_EQ(bytes, size);
    EXPECT_EQ(picture, all.pictures[static_cast<size_t>(target)]);
    dec.GetFrameIndex(h, &index);
    EXPECT_EQ(index, target);
    if (target == 107) {
      const Contents rest = ReadRest(dec, h, info);
      EXPECT_EQ(rest.pictures.size(), 124u - 107u);
      EXPECT_NEAR(FirstLoud(rest.sound, 2), (112 - 107) * 48000 / 25, 96);
    }
  }
  int64_t reachedMs = -1;
  ASSERT_EQ(dec.SeekToTime(h, 2300, VIREO_SEEK_KEY_BEFORE, &reachedMs), 0);
  EXPECT_LE(reachedMs, 2300);
  EXPECT_EQ(reachedMs % 40, 0);
  // Skipping past the end ends the pictures.
  float far = 10000;
  int32_t bytes = size;
  EXPECT_EQ(dec.GrabVideoFrame(h, picture.data(), &bytes, &far), 0);
  EXPECT_EQ(bytes, 0);
  EXPECT_EQ(dec.FreeVideo(h), 0);
}

// A file written as a stream (browsers record WebM so) has neither a length
// nor an index: the length is read from the packets, and jumps still land.
TEST(Vireo, StreamWithoutLengthOrIndexIsMeasured) {
  const std::string path = test::TempDir() + "/streamed.webm";
  std::string out;
  ASSERT_EQ(test::RunCommand("ffmpeg -nostdin -v error -f lavfi -i \"nullsrc=s=64x48:r=25:d=3,format=gbrp,"
                             "geq=r='2*X':g='3*Y':b='4*N'\" -f lavfi -i sine=sample_rate=48000:d=3 -c:v libvpx "
                             "-deadline realtime -cpu-used 8 -b:v 1M -g 30 -c:a libvorbis -f webm - > '" +
                                 path + "'",
                             &out),
            0)
      << out;
  ASSERT_EQ(test::RunCommand("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path + "'", &out), 0);
  ASSERT_EQ(out.find("N/A"), 0u) << "the file says how long it is: " << out;
  Decoder dec;
  void* h = nullptr;
  VireoStreamInfo info{};
  ASSERT_EQ(dec.OpenVideo(&h, path.c_str(), &info), 0) << dec.Error();
  EXPECT_NEAR(info.duration, 3.0, 0.005);
  EXPECT_EQ(info.audioChannels, 1);
  int64_t reached = -1;
  ASSERT_EQ(dec.SeekToFrame(h, 65, VIREO_SEEK_KEY_BEFORE, &reached), 0) << dec.Error();
  EXPECT_LE(reached, 65);
  std::vector<uint8_t> picture(64 * 48 * 3);
  float skip = static_cast<float>(65 - reached) * 40.0f;
  int32_t bytes = static_cast<int32_t>(picture.size());
  ASSERT_EQ(dec.GrabVideoFrame(h, picture.data(), &bytes, &skip), 0) << dec.Error();
  EXPECT_LT(PatternError(picture, 64, 48, 65), 6.0);
  EXPECT_EQ(dec.FreeVideo(h), 0);
}

TEST(Vireo, FailuresNameTheirCause) {
  Decoder dec;
  Encoder enc;
  const std::string dir = test::TempDir();
  void* h = reinterpret_cast<void*>(1);
  VireoStreamInfo info{};
  EXPECT_EQ(dec.OpenVideo(&h, (dir + "/none.webm").c_str(), &info), VIREO_OPEN_FAILED);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(dec.Error(), "Unable to open file: " + dir + "/none.webm (No such file or directory)");
  std::ofstream(dir + "/text.webm") << "not a video at all";
  EXPECT_EQ(dec.OpenVideo(&h, (dir + "/text.webm").c_str(), &info), VIREO_OPEN_FAILED);
  EXPECT_NE(dec.Error().find(dir + "/text.webm"), std::string::npos) << dec.Error();

  // The length is asked first; a short buffer gets the text cut before a
  // character that does not fit whole.
  const std::string accented = dir + "/\xc3\xa9t\xc3\xa9.webm";  // "été"
  EXPECT_NE(dec.OpenVideo(&h, accented.c_str(), &info), 0);
  int32_t need = 0;
  ASSERT_EQ(dec.GetErrorMessage(nullptr, &need), 0);
  const std::string full = dec.Error();
  EXPECT_EQ(need, static_cast<int32_t>(full.size() + 1));
  const size_t at = full.find("\xc3\xa9");
  ASSERT_NE(at, std::string::npos);
  char cut[512];
  int32_t room = static_cast<int32_t>(at + 2);  // the first byte of "é" fits, the second not
  ASSERT_EQ(dec.GetErrorMessage(cut, &room), 0);
  EXPECT_EQ(std::string(cut), full.substr(0, at));
  EXPECT_EQ(room, static_cast<int32_t>(at));

  const std::string ok = dir + "/ok.webm";
  Write(enc, ok, Spec{16, 16, 3, 25.0f, 3, 0, 0});
  ASSERT_EQ(dec.OpenVideo(&h, ok.c_str(), &info), 0);
  std::vector<uint8_t> small(16 * 16 * 3 - 1);
  int32_t bytes = static_cast<int32_t>(small.size());
  EXPECT_EQ(dec.GrabVideoFrame(h, small.data(), &bytes, nullptr), VIREO_BUFFER_TOO_SMALL);
  EXPECT_EQ(dec.Error(), "A picture needs 768 bytes, the buffer holds 767");
  dec.FreeVideo(h);

  struct Case {
    std::string name;
    int w, h, bpp, channels, rate;
    std::string text;
  } cases[] = {
      {dir + "/missing/o.webm", 16, 16, 3, 0, 0,
       "Unable to create " + dir + "/missing/o.webm: No such file or directory"},
      {dir + "/o.webm", 0, 16, 3, 0, 0, "Pictures of 0x16 cannot be written as VP8 (1 to 16383 pixels each way)"},
      {dir + "/o.webm", 16, 16, 2, 0, 0, "Pictures of 2 bytes per pixel cannot be written"},
      {dir + "/o.webm", 16, 16, 3, 9, 44100, "Sound of 9 channels at 44100 Hz cannot be written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    void* e = reinterpret_cast<void*>(1);
    EXPECT_NE(enc.CreateVideo(&e, c.name.c_str(), c.w, c.h, 25.0f, c.bpp, 100, c.channels, c.rate), 0);
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(enc.Error(), c.text);
  }
  EXPECT_FALSE(std::filesystem::exists(dir + "/o.webm"));
  void* e = nullptr;
  ASSERT_EQ(enc.CreateVideo(&e, (dir + "/silent.webm").c_str(), 16, 16, 25.0f, 3, 100, 0, 0), 0);
  const std::vector<uint8_t> pcm(64);
  EXPECT_EQ(enc.AddAudio(e, pcm.data(), 64, 0), VIREOENC_BAD_ARGUMENT);
  EXPECT_EQ(enc.Error(), dir + "/silent.webm was made without sound");
  EXPECT_EQ(enc.FreeVideo(e), 0);
}

// Damaged files (cut short, bytes overwritten) either fail to open with a
// reason or give what can be read of them; under the sanitizers, nothing is
// read or written out of bounds.
TEST(Vireo, DamagedFilesReadCleanly) {
  Encoder enc;
  Decoder dec;
  const std::string dir = test::TempDir();
  const std::string good = dir + "/good.webm";
  Write(enc, good, Spec{32, 24, 3, 25.0f, 30, 2, 22050});
  std::ifstream in(good, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 2000u);
  uint32_t seed = 7;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int n = 0; n < 12; ++n) {
    std::string damaged = bytes;
    if (n < 6) {
      damaged.resize(bytes.size() * static_cast<size_t>(n + 1) / 7);
    } else {
      for (int k = 0; k < 40; ++k) damaged[next() % damaged.size()] = static_cast<char>(next());
    }
    const std::string path = dir + "/damaged" + std::to_string(n) + ".webm";
    std::ofstream(path, std::ios::binary) << damaged;
    SCOPED_TRACE(path);
    void* h = nullptr;
    VireoStreamInfo info{};
    if (dec.OpenVideo(&h, path.c_str(), &info) != 0) {
      EXPECT_EQ(h, nullptr);
      EXPECT_FALSE(dec.Error().empty());
      continue;
    }
    const Contents c = ReadRest(dec, h, info);
    EXPECT_LE(c.pictures.size(), 60u);
    int64_t reached = 0;
    if (dec.SeekToFrame(h, 20, VIREO_SEEK_KEY_BEFORE, &reached) == 0) {
      EXPECT_LE(reached, 20);
      ReadRest(dec, h, info);
    }
    EXPECT_EQ(dec.FreeVideo(h), 0);
  }
}

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A file being written never takes the place of the old one before it is
// finished, and a name that is a link has the file it names replaced.
TEST(Vireo, AnExistingFileIsReplacedOnlyWhenTheNewOneIsFinished) {
  Encoder enc;
  const std::string dir = test::TempDir();
  const std::string target = dir + "/real.webm", link = dir + "/link.webm";
  std::ofstream(target) << "the old file";
  chmod(target.c_str(), 0640);
  std::filesystem::create_symlink(target, link);
  void* h = nullptr;
  ASSERT_EQ(enc.CreateVideo(&h, link.c_str(), 16, 16, 25.0f, 3, 100, 0, 0), 0) << enc.Error();
  ASSERT_EQ(enc.AddImage(h, PatternBgr(16, 16, 3, 0).data(), 0), 0);
  EXPECT_EQ(Bytes(target), "the old file");
  int others = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    others += entry.path().filename().string()[0] == '.';
  EXPECT_EQ(others, 1);  // the file being written, hidden beside it
  ASSERT_EQ(enc.FreeVideo(h), 0) << enc.Error();
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(Probe(target, "v:0")["nb_read_frames"], "1");
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
}

}  // namespace
}  // namespace vist
