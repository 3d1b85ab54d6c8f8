// The AV writer library through its exports (libravelin.so loaded by name,
// as the program loads it), and a few of its parts from inside.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <map>
#include <string>
#include <vector>

#include "platform/dynload.h"
#include "ravelin/codecs.h"
#include "ravelin/dialogs.h"
#include "ravelin/graph.h"
#include "ravelin/ravelin.h"
#include "ravelin/source.h"
#include "support/dialog_driver.h"
#include "support/fixtures.h"

namespace vist {
namespace {

namespace fs = std::filesystem;

// The eight exports of the library the program loads.
struct Api {
  // The pointers below are looked up in this library, so it stays a member for as long as they are
  // called.
  DynLib lib;
  Ravelin_InitFn Init = nullptr;
  Ravelin_StartFn Start = nullptr;
  Ravelin_WriteFrameFn WriteFrame = nullptr;
  Ravelin_StopFn Stop = nullptr;
  Ravelin_FreeFn Free = nullptr;
  Ravelin_GetNumberofCodecsFn Count = nullptr;
  Ravelin_GetCodecDataFn Data = nullptr;
  Ravelin_ShowCodecSelectionDialogFn Dialog = nullptr;

  // If the library cannot be loaded the constructor returns early and the pointers stay null.
  // Nothing is reported here: callers ask Ready() before their first call.
  Api() {
    if (!lib.Load("Ravelin.dll")) return;
    Init = reinterpret_cast<Ravelin_InitFn>(lib.Symbol("Ravelin_Init"));
    Start = reinterpret_cast<Ravelin_StartFn>(lib.Symbol("Ravelin_Start"));
    WriteFrame = reinterpret_cast<Ravelin_WriteFrameFn>(lib.Symbol("Ravelin_WriteFrame"));
    Stop = reinterpret_cast<Ravelin_StopFn>(lib.Symbol("Ravelin_Stop"));
    Free = reinterpret_cast<Ravelin_FreeFn>(lib.Symbol("Ravelin_Free"));
    Count = reinterpret_cast<Ravelin_GetNumberofCodecsFn>(lib.Symbol("Ravelin_GetNumberofCodecs"));
    Data = reinterpret_cast<Ravelin_GetCodecDataFn>(lib.Symbol("Ravelin_GetCodecData"));
    Dialog = reinterpret_cast<Ravelin_ShowCodecSelectionDialogFn>(lib.Symbol("Ravelin_ShowCodecSelectionDialog"));
  }
  // One missing export is enough to make this false, so a renamed function shows up as a failed
  // fixture and not as a call through null.
  bool Ready() const { return Init && Start && WriteFrame && Stop && Free && Count && Data && Dialog; }
};

// The library is loaded on the first call and then shared by the tests of this process. Its state
// therefore carries over from one test to the next unless it is freed.
Api& Lib() {
  static Api api;
  return api;
}

// A picture stream description.
struct Video {
  // The type's format pointer leads into this same object, so a test can edit format or type after
  // construction and the next Init sees the change.
  VIDEOINFOHEADER format{};
  AM_MEDIA_TYPE type{};
  ALLOCATOR_PROPERTIES allocator{};
  int stride = 0;

  Video(int w, int h, int bits = 24, int64_t avg = 400000, GUID subtype = kSubtypeRgb24) {
    // Rows are padded to a multiple of four bytes. At 24 bits a width of 21 gives 504 bits; (504 +
    // 31) / 32 is 16, times 4 is 64 bytes, one more than the 63 the pixels need.
    stride = (w * bits + 31) / 32 * 4;
    const uint32_t size = uint32_t(stride * h);
    format.avgTimePerFrame = avg;
    // The height is positive, which in a bitmap header means that the rows run from the bottom up.
    // AviRowsAreBottomUpForOtherReaders depends on it.
    format.bmiHeader = {40, w, h, 1, uint16_t(bits), 0, size, 0, 0, 0, 0};
    type.majorType = kMediaTypeVideo;
    type.subtype = subtype;
    type.fixedSizeSamples = 1;
    type.sampleSize = size;
    type.formatType = kFormatVideoInfo;
    type.formatSize = sizeof format;
    type.format = reinterpret_cast<uint8_t*>(&format);
    // One buffer of exactly one picture. The call order test counts on this size when it offers
    // one byte more and expects a refusal.
    allocator = {1, int32_t(size), 1, 0};
  }
  // A copy's type.format would still point to the format of the object it was copied from, so
  // copying is ruled out.
  Video(const Video&) = delete;
  int Size() const { return int(type.sampleSize); }
};

// A PCM sound stream description.
struct Audio {
  // As in Video, type.format points to the member beside it, so the object must outlive the calls
  // that read the type and cannot be copied.
  WAVEFORMATEX format{};
  AM_MEDIA_TYPE type{};
  ALLOCATOR_PROPERTIES allocator{1, 768000, 1, 0};

  Audio(int rate = 44100, int channels = 2) {
    // 16-bit samples: for 44100 Hz stereo this gives 44100 x 2 x 2 = 176400 bytes a second and
    // blocks of 4 bytes.
    format = {1, uint16_t(channels), uint32_t(rate), uint32_t(rate * channels * 2), uint16_t(channels * 2), 16, 0};
    type.majorType = kMediaTypeAudio;
    type.subtype = kSubtypePcm;
    type.fixedSizeSamples = 1;
    type.sampleSize = format.blockAlign;
    type.formatType = kFormatWaveFormatEx;
    type.formatSize = sizeof format;
    type.format = reinterpret_cast<uint8_t*>(&format);
  }
  Audio(const Audio&) = delete;
};

// The picture chunks of an AVI file, in order.
std::vector<std::vector<uint8_t>> AviFrames(const std::string& path) {
  // A file that is missing or cannot be read leaves the vector empty, and the result is then an
  // empty list, so callers check the number of frames first.
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::vector<uint8_t>> frames;
  // Walks the chunks between two offsets: a four-byte name, a 32-bit little-endian size, then the
  // data. It calls itself for the nested lists, which is why it is a std::function and not a plain
  // lambda.
  std::function<void(size_t, size_t)> walk = [&](size_t at, size_t end) {
    while (at + 8 <= end) {
      const std::string id(reinterpret_cast<const char*>(&d[at]), 4);
      uint32_t size;
      memcpy(&size, &d[at + 4], 4);
      // A size that reaches past the end of the file ends this level. Frames collected up to then
      // are kept, so a cut-off file shows as too few frames.
      if (at + 8 + size > d.size()) return;
      // These two carry a four-byte type before their children, so the walk starts 12 bytes in and
      // not 8. The size counts those four bytes, hence the end at 8 + size.
      if (id == "RIFF" || id == "LIST")
        walk(at + 12, at + 8 + size);
      else if (id == "00db" || id == "00dc")
        frames.emplace_back(d.begin() + long(at + 8), d.begin() + long(at + 8 + size));
      // Chunks are aligned to two bytes and the pad byte is not part of the size: a chunk of 5
      // bytes is followed by the next one 14 bytes on.
      at += 8 + size + (size & 1);
    }
  };
  walk(0, d.size());
  return frames;
}

// Asks ffprobe for bare values without keys or section names. Its error output is merged into the
// result, so when the tool fails, the message appears in the failed comparison. Trailing line ends
// are cut so that callers can compare with the plain value.
std::string Probe(const std::string& path, const std::string& what) {
  std::string out;
  test::RunCommand("ffprobe -v error " + what + " -of default=nw=1:nk=1 '" + path + "' 2>&1", &out);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

class Ravelin : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Lib().Ready()) << "libravelin.so not found beside the test"; }
  // A test that stops early at a failed ASSERT may leave a graph built, and the next Init would
  // then answer E_UNEXPECTED. After a test that has freed already this is harmless: Free just
  // answers S_FALSE.
  void TearDown() override { Lib().Free(); }
  static Api& L() { return Lib(); }
};

// Repeatable bytes that differ from picture to picture: the first byte is 0 for n = 0 and 31 for n
// = 1. The i / 97 term keeps the pattern from simply repeating after 256 bytes, so shifted or
// swapped data is noticed.
std::vector<uint8_t> Picture(int size, int n) {
  std::vector<uint8_t> v(static_cast<size_t>(size));
  for (size_t i = 0; i < v.size(); ++i) v[i] = uint8_t(i * 7 + n * 31 + (i / 97));
  return v;
}

// --- call order --------------------------------------------------------------------

TEST_F(Ravelin, CallsInAndOutOfOrderAnswerTheirCodes) {
  const std::string out = test::TempDir() + "/order.avi";
  Video v(32, 16);
  std::vector<uint8_t> frame = Picture(v.Size(), 0);
  int64_t t0 = 0, t1 = 400000;

  EXPECT_EQ(L().Free(), S_FALSE) << "nothing built";
  EXPECT_EQ(L().Stop(), RVL_E_NOT_RUNNING);
  EXPECT_EQ(L().Start(), E_UNEXPECTED);
  EXPECT_EQ(L().WriteFrame(1, frame.data(), v.Size(), &t0, &t1), E_UNEXPECTED);

  // The arguments are the file kind (0 for AVI, 1 for Windows Media), the file name, then
  // allocator properties, type and compressor, first for the sound and then for the pictures. A
  // null compressor leaves that stream uncompressed.
  ASSERT_EQ(L().Init(0, out.c_str(), nullptr, nullptr, nullptr, &v.allocator, &v.type, nullptr), S_OK);
  EXPECT_EQ(L().Init(0, out.c_str(), nullptr, nullptr, nullptr, &v.allocator, &v.type, nullptr), E_UNEXPECTED)
      << "Init twice";
  // The first argument picks the stream, 0 for sound and 1 for pictures. Whether the stream exists
  // is decided before whether the graph runs, so this answer differs from the next one although
  // neither call comes after Start.
  EXPECT_EQ(L().WriteFrame(0, frame.data(), 4, &t0, &t1), E_UNEXPECTED) << "no sound stream was set up";
  EXPECT_EQ(L().WriteFrame(1, frame.data(), v.Size(), &t0, &t1), RVL_E_NOT_RUNNING) << "before Start";
  EXPECT_EQ(L().Stop(), RVL_E_NOT_RUNNING) << "Stop before Start";
  EXPECT_EQ(L().Init(0, out.c_str(), nullptr, nullptr, nullptr, &v.allocator, &v.type, nullptr), E_UNEXPECTED)
      << "the graph stays built after a refused Stop";

  ASSERT_EQ(L().Start(), S_OK);
  EXPECT_EQ(L().WriteFrame(1, nullptr, v.Size(), &t0, &t1), E_POINTER);
  EXPECT_EQ(L().WriteFrame(1, frame.data(), 0, &t0, &t1), E_INVALIDARG);
  // A 32 x 16 picture has 16 rows of 96 bytes, 1536 in all. Sizes of 1535 and 1537 are both
  // refused: a picture must be whole.
  EXPECT_EQ(L().WriteFrame(1, frame.data(), v.Size() - 1, &t0, &t1), E_INVALIDARG) << "a short picture";
  EXPECT_EQ(L().WriteFrame(1, frame.data(), v.Size() + 1, &t0, &t1), E_INVALIDARG) << "larger than its buffer";
  EXPECT_EQ(L().WriteFrame(1, frame.data(), v.Size(), &t0, &t1), S_OK);
  EXPECT_FALSE(fs::exists(out)) << "the file appears only when finished";
  EXPECT_EQ(L().Stop(), S_OK);
  // Stop ends the stream but leaves the graph built. A late picture therefore gets the mild
  // S_FALSE, while the same call with nothing built gave E_UNEXPECTED above.
  EXPECT_EQ(L().WriteFrame(1, frame.data(), v.Size(), &t0, &t1), S_FALSE) << "after the end of the stream";
  EXPECT_EQ(L().Stop(), RVL_E_NOT_RUNNING) << "stopped already";
  EXPECT_EQ(L().Free(), S_OK);
  EXPECT_EQ(L().Free(), S_FALSE);
  // The single frame is the one accepted write; the refused calls before it and the late one after
  // Stop added nothing.
  EXPECT_EQ(AviFrames(out).size(), 1u);

  // Free makes the library ready for another file.
  ASSERT_EQ(L().Init(0, out.c_str(), nullptr, nullptr, nullptr, &v.allocator, &v.type, nullptr), S_OK);
  // A graph that was built but never started still counts as something to free, so this is S_OK
  // and not S_FALSE.
  EXPECT_EQ(L().Free(), S_OK);
}

// Each case takes a valid description, spoils one thing and names the code Init must give. The
// descriptions are made afresh for each case, so a change in one cannot reach the next.
TEST_F(Ravelin, InitRefusesBadDescriptionsAndLeavesNothingBehind) {
  const std::string folder = test::TempDir();
  const std::string out = folder + "/bad.avi";
  RavelinCodec* external = nullptr;
  // Takes the first compressor of the external video list, so the test needs at least one
  // installed. The name is not wanted and may be null. The reference belongs to this test until
  // the Release at the end.
  ASSERT_EQ(L().Data(1, 0, 0, nullptr, &external), S_OK);
  struct Case {
    const char* what;
    std::function<HRESULT(Video&, Audio&)> call;
    HRESULT expected;
  };
  const std::vector<Case> cases = {
      {"allocator properties without a type",
       [&](Video& v, Audio&) { return L().Init(0, out.c_str(), nullptr, nullptr, nullptr, &v.allocator, nullptr, nullptr); },
       RVL_E_HALF_DESCRIBED},
      {"a compressor for a stream not described",
       [&](Video& v, Audio&) {
         // The compressor stands in the sound place while only pictures are described.
         return L().Init(0, out.c_str(), nullptr, nullptr, external, &v.allocator, &v.type, nullptr);
       },
       RVL_E_UNSUPPORTED_STREAM},
      {"a video type with a wave format",
       [&](Video& v, Audio&) {
         // Only the tag changes; the block behind it is still a valid video header. Init must
         // therefore go by the tag.
         v.type.formatType = kFormatWaveFormatEx;
         return L().Init(0, out.c_str(), nullptr, nullptr, nullptr, &v.allocator, &v.type, nullptr);
       },
       RVL_E_NOT_VIDEO_FORMAT},
      {"a sound type with a video header",
       [&](Video& v, Audio& a) {
         // The picture stream is valid here, so the refusal can come only from the sound type.
         a.type.formatType = kFormatVideoInfo;
         return L().Init(0, out.c_str(), &a.allocator, &a.type, nullptr, &v.allocator, &v.type, nullptr);
       },
       RVL_E_NOT_AUDIO_FORMAT},
      {"neither sound nor pictures",
       [&](Video& v, Audio&) {
         v.type.majorType = kSubtypePcm;
         return L().Init(0, out.c_str(), nullptr, nullptr, nullptr, &v.allocator, &v.type, nullptr);
       },
       RVL_E_INVALID_MEDIA_TYPE},
      {"no format block",
       [&](Video& v, Audio&) {
         v.type.formatSize = 0;
         return L().Init(0, out.c_str(), nullptr, nullptr, nullptr, &v.allocator, &v.type, nullptr);
       },
       RVL_E_BAD_FORMAT_BLOCK},
      {"a format block shorter than its header",
       [&](Video& v, Audio&) {
         // 40 bytes hold the bitmap header alone, without the time per frame and the other fields
         // VIDEOINFOHEADER adds to it.
         v.type.formatSize = 40;
         return L().Init(0, out.c_str(), nullptr, nullptr, nullptr, &v.allocator, &v.type, nullptr);
       },
       RVL_E_BAD_FORMAT_BLOCK},
      {"an external compressor in a Windows Media file",
       [&](Video& v, Audio&) {
         return L().Init(1, out.c_str(), nullptr, nullptr, nullptr, &v.allocator, &v.type, external);
       },
       E_NOTIMPL},
      {"a raw subtype Windows Media files do not know",
       [&](Video& v, Audio&) {
         v.type.subtype = kSubtypePcm;
         return L().Init(1, out.c_str(), nullptr, nullptr, nullptr, &v.allocator, &v.type, nullptr);
       },
       RVL_E_NO_ACCEPTABLE_TYPES},
      {"no time per frame for a raw Windows Media stream",
       [&](Video& v, Audio&) {
         // A raw stream's bit rate is worked out from 10000000 / time per frame, so zero gives no
         // usable rate.
         v.format.avgTimePerFrame = 0;
         return L().Init(1, out.c_str(), nullptr, nullptr, nullptr, &v.allocator, &v.type, nullptr);
       },
       E_INVALIDARG},
      {"no file name",
       [&](Video& v, Audio&) { return L().Init(0, nullptr, nullptr, nullptr, nullptr, &v.allocator, &v.type, nullptr); },
       E_POINTER},
      {"a folder that does not exist",
       [&](Video& v, Audio&) {
         // The missing folder must be reported by Init already, not when the finished file is put
         // in place.
         const std::string missing = folder + "/no/such/x.avi";
         return L().Init(0, missing.c_str(), nullptr, nullptr, nullptr, &v.allocator, &v.type, nullptr);
       },
       RVL_E_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Video v(32, 16);
    Audio a;
    EXPECT_EQ(uint32_t(c.call(v, a)), uint32_t(c.expected));
    EXPECT_EQ(L().Free(), S_FALSE) << "a failed Init leaves the library idle";
    // This relies on TempDir() giving an empty folder, and it runs after each case, so the first
    // one that leaves something behind is named by the trace.
    EXPECT_TRUE(fs::is_empty(folder)) << "no file or temporary left";
  }
  // The refused calls must not have used up the test's own reference, which is given back here.
  external->vtbl->Release(external);
}

// --- files -------------------------------------------------------------------------

TEST_F(Ravelin, UncompressedAviFramesAreTheWrittenBuffers) {
  // Odd widths have padded rows; 32-bit pixels keep their fourth byte.
  for (auto [w, h, bits] : {std::tuple{20, 16, 24}, std::tuple{21, 17, 24}, std::tuple{18, 16, 32}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + "x" + std::to_string(bits));
    const std::string out = test::TempDir() + "/raw.avi";
    Video v(w, h, bits, 400000, bits == 24 ? kSubtypeRgb24 : kSubtypeRgb32);
    ASSERT_EQ(L().Init(0, out.c_str(), nullptr, nullptr, nullptr, &v.allocator, &v.type, nullptr), S_OK);
    ASSERT_EQ(L().Start(), S_OK);
    std::vector<std::vector<uint8_t>> written;
    for (int i = 0; i < 5; ++i) {
      written.push_back(Picture(v.Size(), i));
      // Times are in units of 100 ns, so 400000 is 40 ms. Each picture starts where the one before
      // it ends.
      const int64_t s = i * 400000LL, e = s + 400000;
      ASSERT_EQ(L().WriteFrame(1, written.back().data(), v.Size(), &s, &e), S_OK);
    }
    ASSERT_EQ(L().Stop(), S_OK);
    ASSERT_EQ(L().Free(), S_OK);
    const auto frames = AviFrames(out);
    // This has to be an ASSERT: the loop below indexes written by the frames found in the file.
    ASSERT_EQ(frames.size(), written.size());
    for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i], written[i]) << "frame " << i;
    EXPECT_EQ(Probe(out, "-select_streams v:0 -show_entries stream=codec_name"), "rawvideo");
    // 10000000 / 400000 = 25 frames a second.
    EXPECT_EQ(Probe(out, "-select_streams v:0 -show_entries stream=r_frame_rate"), "25/1");
  }
}

TEST_F(Ravelin, AviRowsAreBottomUpForOtherReaders) {
  // The buffer's first row is the picture's bottom row: a reader shows the
  // last written row at the top.
  const std::string out = test::TempDir() + "/updown.avi";
  Video v(16, 16);
  std::vector<uint8_t> frame(size_t(v.Size()), 0);
  for (int x = 0; x < 16; ++x) {
    // Rows are 48 bytes, so the last one starts at byte 720. Pixels are stored blue, green, red,
    // which makes the first byte of a pixel its blue.
    uint8_t* top = &frame[size_t(15 * v.stride + x * 3)];  // last row in the buffer
    top[0] = 255;  // blue
  }
  ASSERT_EQ(L().Init(0, out.c_str(), nullptr, nullptr, nullptr, &v.allocator, &v.type, nullptr), S_OK);
  ASSERT_EQ(L().Start(), S_OK);
  const int64_t s = 0, e = 400000;
  ASSERT_EQ(L().WriteFrame(1, frame.data(), v.Size(), &s, &e), S_OK);
  ASSERT_EQ(L().Stop(), S_OK);
  std::string rgb;
  // ffmpeg writes the decoded picture with its top row first and od turns the bytes into decimal
  // text. Without -v, od would replace repeated lines with a star, and the mostly black picture
  // would come out short.
  test::RunCommand("ffmpeg -v error -i '" + out + "' -frames:v 1 -f rawvideo -pix_fmt rgb24 - | od -An -tu1 -v", &rgb);
  std::istringstream in(rgb);
  std::vector<int> px;
  for (int x; in >> x;) px.push_back(x);
  ASSERT_EQ(px.size(), 16u * 16u * 3u);
  EXPECT_EQ((std::vector<int>{px[0], px[1], px[2]}), (std::vector<int>{0, 0, 255})) << "top row blue";
  // Value 15 x 48 = 720 begins the bottom row as shown. It came from the first row of the buffer,
  // which was left black.
  EXPECT_EQ((std::vector<int>{px[15 * 48], px[15 * 48 + 1], px[15 * 48 + 2]}), (std::vector<int>{0, 0, 0}));
}

TEST_F(Ravelin, ExistingFileIsReplacedOnlyByAFinishedOne) {
  const std::string folder = test::TempDir();
  const std::string out = folder + "/keep.avi";
  { std::ofstream(out) << "old"; }
  // A freshly created file would get 0644 under the common umask of 022, so 0640 at the end shows
  // that the mode was carried over from the old file.
  ASSERT_EQ(chmod(out.c_str(), 0640), 0);
  Video v(16, 16);
  std::vector<uint8_t> frame = Picture(v.Size(), 1);
  const int64_t s = 0, e = 400000;
  // Abandoned after writing: the old file stays, the temporary goes.
  ASSERT_EQ(L().Init(0, out.c_str(), nullptr, nullptr, nullptr, &v.allocator, &v.type, nullptr), S_OK);
  ASSERT_EQ(L().Start(), S_OK);
  ASSERT_EQ(L().WriteFrame(1, frame.data(), v.Size(), &s, &e), S_OK);
  // Free without Stop abandons the file, even though a picture was accepted.
  ASSERT_EQ(L().Free(), S_OK);
  // Three bytes are the text "old", so the earlier contents are untouched.
  EXPECT_EQ(fs::file_size(out), 3u);
  // Counts the folder's entries: keep.avi alone, without a leftover temporary.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  // Finished: replaced.
  ASSERT_EQ(L().Init(0, out.c_str(), nullptr, nullptr, nullptr, &v.allocator, &v.type, nullptr), S_OK);
  ASSERT_EQ(L().Start(), S_OK);
  ASSERT_EQ(L().WriteFrame(1, frame.data(), v.Size(), &s, &e), S_OK);
  ASSERT_EQ(L().Stop(), S_OK);
  ASSERT_EQ(L().Free(), S_OK);
  ASSERT_EQ(AviFrames(out).size(), 1u);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  struct stat st;
  ASSERT_EQ(stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "the old file's permissions";
}

TEST_F(Ravelin, WindowsMediaFileHasEncodedPicturesAndSound) {
  const std::string out = test::TempDir() + "/av.wmv";
  Video v(64, 48);
  Audio a(44100, 2);
  RavelinCodec* codec = nullptr;
  const char* name = nullptr;
  ASSERT_EQ(L().Data(1, 1, 0, &name, &codec), S_OK);
  EXPECT_NE(std::string(name).find("(avenc_wmv2)"), std::string::npos);
  ASSERT_EQ(L().Init(1, out.c_str(), &a.allocator, &a.type, nullptr, &v.allocator, &v.type, codec), S_OK);
  // The test's reference goes away before Start, so the graph has to hold one of its own for as
  // long as it encodes.
  codec->vtbl->Release(codec);
  ASSERT_EQ(L().Start(), S_OK);
  // The sound that goes with one picture: 44100 / 25 = 1764 samples at 4 bytes each is 7056 bytes.
  std::vector<uint8_t> sound(7056);
  for (size_t i = 0; i < sound.size(); ++i) sound[i] = uint8_t(i * 13);
  for (int i = 0; i < 25; ++i) {
    std::vector<uint8_t> frame = Picture(v.Size(), i);
    const int64_t s = i * 400000LL, e = s + 400000;
    ASSERT_EQ(L().WriteFrame(1, frame.data(), v.Size(), &s, &e), S_OK);
    ASSERT_EQ(L().WriteFrame(0, sound.data(), int(sound.size()), &s, &e), S_OK);
  }
  ASSERT_EQ(L().Stop(), S_OK);
  EXPECT_EQ(Probe(out, "-show_entries format=format_name"), "asf");
  EXPECT_EQ(Probe(out, "-select_streams v:0 -show_entries stream=codec_name"), "wmv2");
  EXPECT_EQ(Probe(out, "-select_streams a:0 -show_entries stream=codec_name"), "wmav2");
  // The frames are counted by decoding the stream, not read from a header. An encoder that was not
  // drained at Stop would give fewer than the 25 written.
  EXPECT_EQ(Probe(out, "-count_frames -select_streams v:0 -show_entries stream=nb_read_frames"), "25")
      << "every picture, the last packet included";
}

// --- codec lists ------------------------------------------------------------------------

TEST_F(Ravelin, CodecListsComeFromTheInstalledEncoders) {
  int count = -1;
  EXPECT_EQ(L().Count(1, 1, nullptr), E_POINTER);
  // Keyed by the two arguments of Count and Data, video and then Windows Media.
  std::map<std::pair<int, int>, std::vector<std::string>> names;
  for (int video : {0, 1})
    for (int wm : {0, 1}) {
      ASSERT_GE(L().Count(video, wm, &count), 0);
      for (int i = 0; i < count; ++i) {
        const char* name = nullptr;
        ASSERT_EQ(L().Data(video, wm, unsigned(i), &name, nullptr), S_OK);
        names[std::pair(video, wm)].push_back(name);
      }
      const char* name = nullptr;
      RavelinCodec* object = nullptr;
      // Valid indexes run from 0 to count - 1. The failed call must also leave no object for the
      // caller to release.
      EXPECT_EQ(L().Data(video, wm, unsigned(count), &name, &object), E_INVALIDARG) << "index equal to the count";
      EXPECT_EQ(object, nullptr);
    }
  // List names end in the encoder's element name in brackets. The 3 covers the space and the two
  // brackets, and the strict comparison asks for some descriptive text before them. Matching the
  // end keeps one element name from being found inside another.
  auto has = [&](std::pair<int, int> list, const std::string& element) {
    for (const std::string& n : names[list])
      if (n.size() > element.size() + 3 && n.compare(n.size() - element.size() - 3, std::string::npos,
                                                      " (" + element + ")") == 0)
        return true;
    return false;
  };
  EXPECT_EQ(names[std::pair(1, 1)].size(), 2u);
  EXPECT_TRUE(has(std::pair(1, 1), "avenc_wmv2") && has(std::pair(1, 1), "avenc_wmv1"));
  EXPECT_TRUE(has(std::pair(0, 1), "avenc_wmav2") && has(std::pair(0, 1), "avenc_wmav1"));
  EXPECT_TRUE(has(std::pair(1, 0), "avenc_mpeg4")) << "an external video compressor the AVI muxer takes";
  // Which of the two is present depends on the plugins installed, so either will do.
  EXPECT_TRUE(has(std::pair(0, 0), "lamemp3enc") || has(std::pair(0, 0), "avenc_ac3"));
  EXPECT_FALSE(has(std::pair(1, 0), "jpegenc")) << "a picture encoder is no video compressor";
  EXPECT_FALSE(has(std::pair(0, 0), "vorbisenc")) << "the AVI muxer takes no Vorbis";

  // Objects: a fresh reference for each call.
  RavelinCodec* a = nullptr;
  RavelinCodec* b = nullptr;
  ASSERT_EQ(L().Data(1, 1, 0, nullptr, &a), S_OK);
  ASSERT_EQ(L().Data(1, 1, 0, nullptr, &b), S_OK);
  EXPECT_NE(a, b);
  // An answer of 2 shows that the object came with exactly one reference, the caller's. The
  // releases below count down to 0, after which it must not be touched.
  EXPECT_EQ(a->vtbl->AddRef(a), 2u);
  EXPECT_EQ(a->vtbl->Release(a), 1u);
  EXPECT_EQ(a->vtbl->Release(a), 0u);
  EXPECT_EQ(b->vtbl->Release(b), 0u);
}

TEST(RavelinLists, AreEnumeratedOnceAndKept) {
  ravelin::CCodecEnumerator& list = ravelin::SelectEnumerator(1, 1);
  // Another test in this process may have filled the list already. The number is compared with its
  // value before: one more if it was 0, otherwise unchanged.
  const int before = list.enumerations;
  int first = 0, second = 0;
  ASSERT_GE(list.EnsureEnumerated(), 0);
  list.Count(&first);
  ASSERT_GE(list.EnsureEnumerated(), 0);
  list.Count(&second);
  EXPECT_EQ(list.enumerations, before + (before == 0 ? 1 : 0));
  EXPECT_EQ(first, second);
  GUID category{};
  // Starts at 1 so that the 0 expected at the end must have been written by Category.
  uint32_t flags = 1;
  ASSERT_EQ(list.Category(&category, &flags), S_OK);
  EXPECT_TRUE(SameGuid(&category, &kMediaTypeVideo));
  ASSERT_EQ(ravelin::SelectEnumerator(0, 0).Category(&category, &flags), S_OK);
  // The list of external sound compressors answers with a compressor category, where the Windows
  // Media video list above answers with a media type.
  const GUID audioCompressors = {0x33D9A761u, 0x90C8, 0x11D0, {0xBD, 0x43, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
  EXPECT_TRUE(SameGuid(&category, &audioCompressors));
  EXPECT_EQ(flags, 0u);
}

// --- parts ---------------------------------------------------------------------------

TEST(RavelinParts, SetMediaTypeChecksInOrder) {
  ravelin::AVSource::CFilter filter;
  ASSERT_EQ(filter.GetPinCount(), 1);
  EXPECT_EQ(filter.GetPin(1), nullptr);
  ravelin::AVSource::COutputPin* pin = filter.GetPin(0);
  EXPECT_EQ(pin->SetMediaType(nullptr), E_POINTER);
  EXPECT_EQ(pin->SetAllocatorProperties(nullptr), E_POINTER);
  Video v(16, 16);
  ASSERT_EQ(pin->SetMediaType(&v.type), S_OK);
  ravelin::MediaType copy;
  // A negative index is an error, while one past the single type is the normal end of a listing
  // and has a code of its own.
  EXPECT_EQ(pin->GetMediaType(-1, copy), E_INVALIDARG);
  EXPECT_EQ(pin->GetMediaType(1, copy), RVL_S_NO_MORE_ITEMS);
  ASSERT_EQ(pin->GetMediaType(0, copy), S_OK);
  EXPECT_EQ(pin->CheckMediaType(copy), S_OK);
  v.format.bmiHeader.width = 17;  // the pin kept its own copy
  EXPECT_EQ(pin->CheckMediaType(ravelin::MediaType(v.type)), RVL_E_TYPE_NOT_ACCEPTED);
  ASSERT_EQ(pin->SetAllocatorProperties(&v.allocator), S_OK);
  // Back to the width the pin knows, so that the refusals after Connect are due to the connection
  // and not to the type.
  v.format.bmiHeader.width = 16;
  ASSERT_EQ(pin->SetMediaType(&v.type), S_OK);
  ASSERT_EQ(pin->Connect(), S_OK);
  // Even the very type the pin already holds is refused now: a connected pin is frozen.
  EXPECT_EQ(pin->SetMediaType(&v.type), RVL_E_ALREADY_CONNECTED);
  EXPECT_EQ(pin->SetAllocatorProperties(&v.allocator), RVL_E_ALREADY_CONNECTED);
}

TEST(RavelinParts, UncompressedWindowsMediaStream) {
  // 640 x 480 RGB at 25 frames a second: frame bits × frames per second.
  Video v(640, 480, 24, 400000);
  ravelin::ProfileStream ps;
  ASSERT_EQ(ravelin::UncompressedVideoStream(ravelin::MediaType(v.type), ps), S_OK);
  // 15360 bits a row x 480 rows x 25 = 184320000 bits a second.
  EXPECT_EQ(ps.bitrate, 640ull * 24 * 480 * 25);
  Video yuv(64, 48, 12, 333667, RVL_FOURCC_GUID(RVL_FOURCC('I', '4', '2', '0')));
  ASSERT_EQ(ravelin::UncompressedVideoStream(ravelin::MediaType(yuv.type), ps), S_OK);
  // The frame rate is a whole-number division: 10000000 / 333667 is 29, not 29.97. That gives
  // 36864 bits a picture x 29 = 1069056.
  EXPECT_EQ(ps.bitrate, 64ull * 12 * 48 * (10000000 / 333667));

  // A whole graph without codecs: the profile says "do not compress".
  const std::string out = test::TempDir() + "/profile.wmv";
  Audio a;
  ravelin::CCaptureGraphBuilder graph;
  ASSERT_EQ(graph.Init(kSubtypeAsf, out.c_str(), {&a.allocator, &a.type, nullptr}, {&v.allocator, &v.type, nullptr}),
            S_OK);
  const ravelin::WindowsMediaProfile& p = graph.Profile();
  EXPECT_TRUE(p.doNotCompress);
  EXPECT_EQ(p.version, 0x00090000u);
  ASSERT_EQ(p.streams.size(), 2u);
  EXPECT_EQ(p.streams[0].name, "audio");
  // Stream numbers start at 1, so they are one more than the index in the list.
  EXPECT_EQ(p.streams[0].number, 1);
  EXPECT_EQ(p.streams[1].name, "video");
  EXPECT_EQ(p.streams[1].number, 2);
  EXPECT_EQ(p.streams[1].bitrate, 640ull * 24 * 480 * 25);
  EXPECT_EQ(p.streams[1].bufferWindow, 0xFFFFFFFFu);
  EXPECT_EQ(p.streams[1].maxKeyFrameSpacing, 10000000);
  EXPECT_EQ(p.streams[1].quality, 100);
  EXPECT_FALSE(p.streams[1].vbrEnabled);
  // The same graph object is used again below; Init needs it released first.
  EXPECT_EQ(graph.Release(), S_OK);

  // With a Windows Media codec the bit rate is width × height × 5.
  ravelin::CCodecEnumerator& list = ravelin::SelectEnumerator(1, 1);
  ASSERT_GE(list.EnsureEnumerated(), 0);
  RavelinCodec* codec = nullptr;
  ASSERT_EQ(list.Object(0, &codec), S_OK);
  // The empty braces mean no sound, so the pictures become the first stream of this profile.
  ASSERT_EQ(graph.Init(kSubtypeAsf, out.c_str(), {}, {&v.allocator, &v.type, codec}), S_OK);
  EXPECT_FALSE(graph.Profile().doNotCompress);
  // 640 x 480 x 5 = 1536000, far below the 184320000 of the uncompressed stream.
  EXPECT_EQ(graph.Profile().streams.at(0).bitrate, 640ull * 480 * 5);
  graph.Release();
  codec->vtbl->Release(codec);
}

TEST(RavelinParts, EncoderThatCannotStartFailsInsteadOfHanging) {
  // An encoder given a setting it cannot start with (an empty rate-control
  // equation) refuses the stream once pictures flow; the writer reports it
  // and leaves no file behind.
  ravelin::CCodecEnumerator& list = ravelin::SelectEnumerator(1, 0);
  ASSERT_GE(list.EnsureEnumerated(), 0);
  int count = 0;
  list.Count(&count);
  RavelinCodec* codec = nullptr;
  for (int i = 0; i < count && codec == nullptr; ++i) {
    const char* name = nullptr;
    list.Name(unsigned(i), &name);
    if (std::string(name).find("(avenc_mpeg4)") != std::string::npos) {
      ASSERT_EQ(list.Object(unsigned(i), &codec), S_OK);
    }
  }
  ASSERT_NE(codec, nullptr);
  // The setting goes on the codec object's own element before Init is given the object, so the
  // graph is built with an encoder that cannot start.
  g_object_set(ravelin::AsCodecObject(codec)->element, "rc-eq", "", nullptr);
  const std::string out = test::TempDir() + "/broken.avi";
  Video v(64, 48);
  ravelin::CCaptureGraphBuilder graph;
  ASSERT_EQ(graph.Init(kSubtypeAvi, out.c_str(), {}, {&v.allocator, &v.type, codec}), S_OK);
  codec->vtbl->Release(codec);
  ASSERT_EQ(graph.Run(), S_OK);
  HRESULT last = S_OK;
  std::vector<uint8_t> frame = Picture(v.Size(), 0);
  // The encoder may fail some pictures after the first, so up to 50 are offered and the loop ends
  // at the first error. If none was reported by then, Stop has to report it; either way the code
  // is the same.
  for (int i = 0; i < 50 && RVL_SUCCEEDED(last); ++i) {
    const int64_t s = i * 400000LL, e = s + 400000;
    last = graph.WriteFrame(1, frame.data(), v.Size(), &s, &e);
  }
  if (RVL_SUCCEEDED(last)) last = graph.Stop();
  EXPECT_EQ(uint32_t(last), uint32_t(RVL_E_TYPE_NOT_ACCEPTED));
  EXPECT_EQ(graph.Release(), S_OK);
  EXPECT_FALSE(fs::exists(out));
  // The folder is checked as well as the file, so a leftover temporary would be noticed.
  EXPECT_TRUE(fs::is_empty(fs::path(out).parent_path()));
}

// A rate must lead back to the time per frame it came from. For 333667, 2997/100 gives 1000000000
// / 2997 = 333667, while 30000/1001 would give 333666, so these two neighbours need different
// fractions.
TEST(RavelinParts, FrameRatesKeepTheTimePerFrame) {
  struct Case {
    int64_t avg;
    int num, den;
  } cases[] = {{400000, 25, 1}, {333667, 2997, 100}, {333666, 30000, 1001}, {1000000000, 1, 100}, {417083, 24000, 1001}};
  for (const Case& c : cases) {
    int num = 0, den = 0;
    ravelin::RateOf(c.avg, &num, &den);
    EXPECT_EQ(num, c.num) << c.avg;
    EXPECT_EQ(den, c.den) << c.avg;
    // Whole-number division drops the remainder, as in 10010000000 / 24000 = 417083. That product
    // does not fit in 32 bits, hence the LL.
    EXPECT_EQ(10000000LL * den / num, c.avg);
  }
}

// --- GTK: the dialogs and the window snapshot --------------------------------------------

class RavelinGtk : public Ravelin {
 protected:
  void SetUp() override {
    Ravelin::SetUp();
    ASSERT_TRUE(test::EnsureGtk()) << "needs a display (run under xvfb-run)";
  }
  static bool Active(GtkWidget* dialog, const char* name) {
    return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(test::FindNamed(dialog, name)));
  }
  static bool Sensitive(GtkWidget* dialog, const char* name) {
    return gtk_widget_get_sensitive(test::FindNamed(dialog, name));
  }
  // A null parent makes GTK count the top-level rows, which here are the codecs shown.
  static int Rows(GtkWidget* dialog) {
    GtkTreeModel* m = gtk_tree_view_get_model(GTK_TREE_VIEW(test::FindNamed(dialog, ravelin::kCodecListName)));
    return gtk_tree_model_iter_n_children(m, nullptr);
  }
  // The path is made by this call and must be freed here; the selection belongs to the list.
  static bool FirstSelected(GtkWidget* dialog) {
    GtkTreeView* list = GTK_TREE_VIEW(test::FindNamed(dialog, ravelin::kCodecListName));
    GtkTreePath* first = gtk_tree_path_new_first();
    const bool selected = gtk_tree_selection_path_is_selected(gtk_tree_view_get_selection(list), first);
    gtk_tree_path_free(first);
    return selected;
  }
};

TEST_F(RavelinGtk, CompressionDialogForAvi) {
  int external = 0;
  ASSERT_EQ(L().Count(1, 0, &external), S_OK);
  ASSERT_GT(external, 0);
  RavelinCodec* object = reinterpret_cast<RavelinCodec*>(1);
  bool opened = false;
  // The Dialog call below does not return until the dialog is answered, so the driver that presses
  // the buttons has to exist before it.
  test::DialogDriver driver(ravelin::kCompressionDialogName, [&](GtkWidget* d) {
    opened = true;
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(d)), " Video compression");
    EXPECT_TRUE(Active(d, ravelin::kDontCompressName));
    // The list is empty and disabled until a kind of compressor is chosen. For an AVI that can
    // only be the external kind.
    EXPECT_EQ(Rows(d), 0);
    EXPECT_FALSE(Sensitive(d, ravelin::kCodecListName));
    EXPECT_FALSE(Sensitive(d, ravelin::kWindowsMediaName));
    EXPECT_TRUE(Sensitive(d, ravelin::kExternalName));
    gtk_button_clicked(GTK_BUTTON(test::FindNamed(d, ravelin::kExternalName)));
    EXPECT_EQ(Rows(d), external) << "the installed video compressors";
    EXPECT_TRUE(Sensitive(d, ravelin::kCodecListName));
    EXPECT_TRUE(FirstSelected(d));
    gtk_dialog_response(GTK_DIALOG(d), ravelin::kCloseResponse);
  });
  ASSERT_EQ(L().Dialog(nullptr, 1, 0, &object), S_OK);
  // The checks in the callback count for nothing if it never ran.
  EXPECT_TRUE(opened);
  ASSERT_NE(object, nullptr) << "the first external compressor";
  // It is a compressor an AVI file takes.
  const std::string out = test::TempDir() + "/chosen.avi";
  Video v(32, 32);
  // Init may show the chosen compressor's settings. This driver cancels them so that the test does
  // not wait for a user; whether the dialog appeared is not checked.
  test::DialogDriver settings(ravelin::kPropertiesDialogName,
                              [](GtkWidget* d) { gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_CANCEL); });
  EXPECT_EQ(L().Init(0, out.c_str(), nullptr, nullptr, nullptr, &v.allocator, &v.type, object), S_OK);
  object->vtbl->Release(object);
}

TEST_F(RavelinGtk, CompressionDialogForWmvAndItsEndings) {
  struct Case {
    const char* what;
    int wm;
    std::function<void(GtkWidget*)> act;
    HRESULT result;
    bool object;
  };
  const std::vector<Case> cases = {
      {"Close on the Windows Media codec offered first", 1,
       [](GtkWidget* d) {
         EXPECT_TRUE(Active(d, ravelin::kWindowsMediaName));
         EXPECT_FALSE(Sensitive(d, ravelin::kExternalName));
         // The two codecs of the Windows Media video list, which
         // CodecListsComeFromTheInstalledEncoders names.
         EXPECT_EQ(Rows(d), 2);
         EXPECT_TRUE(FirstSelected(d));
         gtk_dialog_response(GTK_DIALOG(d), ravelin::kCloseResponse);
       },
       S_OK, true},
      {"Close on Don't compress", 1,
       [](GtkWidget* d) {
         gtk_button_clicked(GTK_BUTTON(test::FindNamed(d, ravelin::kDontCompressName)));
         EXPECT_EQ(Rows(d), 0);
         // Close without compression is a valid choice, S_OK with no object. A caller needs the
         // result code to tell it from Cancel, which leaves no object either but answers S_FALSE.
         gtk_dialog_response(GTK_DIALOG(d), ravelin::kCloseResponse);
       },
       S_OK, false},
      {"Cancel", 0, [](GtkWidget* d) { gtk_dialog_response(GTK_DIALOG(d), ravelin::kCancelResponse); }, S_FALSE,
       false},
      {"the window closed", 0, [](GtkWidget* d) { gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_DELETE_EVENT); },
       S_FALSE, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::DialogDriver driver(ravelin::kCompressionDialogName, c.act);
    RavelinCodec* object = nullptr;
    EXPECT_EQ(L().Dialog(nullptr, 1, c.wm, &object), c.result);
    EXPECT_TRUE(driver.Fired());
    EXPECT_EQ(object != nullptr, c.object);
    if (object != nullptr) object->vtbl->Release(object);
  }
  // No driver is waiting here, so the null pointer has to be refused before a dialog opens.
  EXPECT_EQ(L().Dialog(nullptr, 1, 1, nullptr), E_POINTER);
}

TEST_F(RavelinGtk, CompressorSettingsDialogSetsWhatWasChanged) {
  ASSERT_TRUE(ravelin::EnsureGStreamer());
  GstElement* e = gst_element_factory_make("avenc_mpeg4", nullptr);
  ASSERT_NE(e, nullptr);
  // A new element comes with a floating reference. Sinking it makes the test the owner, matched by
  // the unref at the end.
  gst_object_ref_sink(e);
  int bitrate = 0, gop = 0;
  g_object_get(e, "gop-size", &gop, nullptr);
  // Cancel comes first on purpose: after OK the bit rate would already be 123456 and a cancelled
  // change could not be told from a kept one.
  for (bool ok : {false, true}) {
    test::DialogDriver driver(ravelin::kPropertiesDialogName, [&](GtkWidget* d) {
      GtkWidget* spin = test::FindNamed(d, "prop-bitrate");
      ASSERT_NE(spin, nullptr);
      gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), 123456);
      gtk_dialog_response(GTK_DIALOG(d), ok ? GTK_RESPONSE_OK : GTK_RESPONSE_CANCEL);
    });
    // True in both rounds: it says that the dialog was shown, not that it was accepted.
    EXPECT_TRUE(ravelin::ShowCompressorProperties(nullptr, e));
    g_object_get(e, "bitrate", &bitrate, nullptr);
    EXPECT_EQ(bitrate == 123456, ok);
  }
  int gopAfter = -1;
  g_object_get(e, "gop-size", &gopAfter, nullptr);
  EXPECT_EQ(gopAfter, gop) << "untouched settings keep their values";
  gst_object_unref(e);
}

TEST_F(RavelinGtk, StopClosesOnlyWindowsOpenedDuringTheRun) {
  const std::string out = test::TempDir() + "/windows.avi";
  Video v(16, 16);
  bool beforeGone = false, duringGone = false, popupGone = false;
  // Sets the flag when a window is destroyed, so the test need not touch a widget that may be
  // gone. The flags are locals and must outlive their windows. The plus turns the lambda into the
  // plain function pointer the callback macro needs.
  auto watch = [](GtkWidget* w, bool* flag) {
    g_signal_connect(w, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer f) { *static_cast<bool*>(f) = true; }), flag);
  };
  GtkWidget* before = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  watch(before, &beforeGone);
  gtk_widget_show(before);
  EXPECT_EQ(L().Stop(), RVL_E_NOT_RUNNING);
  EXPECT_FALSE(beforeGone) << "no snapshot yet: nothing is closed";
  ASSERT_EQ(L().Init(0, out.c_str(), nullptr, nullptr, nullptr, &v.allocator, &v.type, nullptr), S_OK);
  ASSERT_EQ(L().Start(), S_OK);
  // Opened after Start and left open: it stands for a window a codec would show during the run.
  GtkWidget* during = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  watch(during, &duringGone);
  gtk_widget_show(during);
  GtkWidget* popup = gtk_window_new(GTK_WINDOW_POPUP);
  watch(popup, &popupGone);
  std::vector<uint8_t> frame = Picture(v.Size(), 0);
  const int64_t s = 0, e = 400000;
  ASSERT_EQ(L().WriteFrame(1, frame.data(), v.Size(), &s, &e), S_OK);
  ASSERT_EQ(L().Stop(), S_OK);
  EXPECT_TRUE(duringGone);
  EXPECT_FALSE(beforeGone);
  EXPECT_FALSE(popupGone) << "GTK's own pop-ups are not codec windows";
  // The two windows that Stop spared still belong to the test. They are destroyed after the
  // checks, since destroying them sets their flags.
  gtk_widget_destroy(before);
  gtk_widget_destroy(popup);
}

TEST(RavelinNoDisplay, DialogsNeedTheProgramsDisplay) {
  // This binary starts GTK only in the tests that need it; before any of
  // them ran, the dialog refuses instead of starting GTK itself.
  if (ravelin::DisplayAvailable()) GTEST_SKIP() << "GTK already started in this process";
  // Deliberately not null, so the last check proves that a refused call clears the caller's
  // pointer. The value is never followed.
  RavelinCodec* object = reinterpret_cast<RavelinCodec*>(1);
  // This test does not use the fixture, so it has to check the exports itself before calling one.
  ASSERT_TRUE(Lib().Ready());
  EXPECT_EQ(Lib().Dialog(nullptr, 1, 0, &object), E_FAIL);
  EXPECT_EQ(object, nullptr);
}

}  // namespace
}  // namespace vist
