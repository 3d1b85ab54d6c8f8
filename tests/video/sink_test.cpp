#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/fake_host.h"
#include "video/pcm.h"
#include "video/vidplay.h"

namespace vist {
namespace {

using test::LogCapture;

std::vector<uint8_t> Ramp(int n, int offset = 0) {
  std::vector<uint8_t> v(n);
  for (int i = 0; i < n; ++i) v[i] = uint8_t(i * 7 + offset);
  return v;
}

TEST(SoundQueue, UnderflowPlaysSilenceAndKeepsTheWaitingBytes) {
  SoundQueue q;
  const std::vector<uint8_t> first = Ramp(16000, 1);
  q.Append(first.data(), 16000);
  // 4096 stereo 16-bit frames per callback.
  std::vector<uint8_t> out(16384, 0xAA);
  LogCapture log;
  q.Fill(out.data(), 16384);
  EXPECT_EQ(log.text, "Audio buffer underflow. Len: 16384, Buffer: 16000, Event: 0\n");
  EXPECT_EQ(out, std::vector<uint8_t>(16384, 0));
  EXPECT_EQ(q.Underflows(), 1);
  EXPECT_EQ(q.Fill(), 16000);
  const std::vector<uint8_t> second = Ramp(16384, 3);
  q.Append(second.data(), 16384);
  q.Fill(out.data(), 16384);
  // The waiting bytes come first, then the start of the later block.
  EXPECT_TRUE(std::equal(first.begin(), first.end(), out.begin()));
  EXPECT_TRUE(std::equal(second.begin(), second.begin() + 384, out.begin() + 16000));
  EXPECT_EQ(q.Fill(), 16000);
  EXPECT_EQ(q.Underflows(), 1);
}

TEST(SoundQueue, OverflowKeepsWhatFits) {
  SoundQueue q;
  const std::vector<uint8_t> big = Ramp(140000);
  LogCapture log;
  q.Append(big.data(), 140000);
  EXPECT_EQ(log.text, "Buffer overflow: current 0, new 140000 (bytes). vidPlaySDL::Append\n");
  EXPECT_EQ(q.Fill(), SoundQueue::kCapacity);
  std::vector<uint8_t> out(SoundQueue::kCapacity);
  q.Fill(out.data(), SoundQueue::kCapacity);
  EXPECT_TRUE(std::equal(out.begin(), out.end(), big.begin()));
  EXPECT_EQ(q.Fill(), 0);
}

TEST(SampleWidth, EveryWidthBecomesSixteenBits) {
  struct Case {
    int bits;
    std::vector<uint8_t> in, out;
  } cases[] = {
      // 8-bit PCM is unsigned: 0x80 is silence, 0xFF the top, 0x00 the bottom.
      {8, {0x80, 0xFF, 0x00}, {0x00, 0x00, 0x00, 0x7F, 0x00, 0x80}},
      {16, {0x34, 0x12, 0xCD, 0xAB}, {0x34, 0x12, 0xCD, 0xAB}},
      {24, {0x01, 0x34, 0x12, 0x02, 0xCD, 0xAB}, {0x34, 0x12, 0xCD, 0xAB}},
      {32, {0x01, 0x02, 0x34, 0x12, 0x03, 0x04, 0xCD, 0xAB}, {0x34, 0x12, 0xCD, 0xAB}},
      {12, {0x01, 0x02, 0x03}, {0x01, 0x02, 0x03}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    LogCapture log;
    std::vector<uint8_t> out;
    ConvertTo16Bit(c.in.data(), int(c.in.size()), c.bits, out);
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(log.Contains("Unsupported audio bit depth 12\n"), c.bits == 12);
  }
}

// A sink as the FFmpeg and WebM decoders use it.
class TestSink : public vidPlaySDL {
 public:
  WaveFormat& GetAudioFormat(WaveFormat& f) override { return f; }
  bool Open(const char*, int32_t&, const OpenOptions&, char*) override { return false; }
  bool GetNextFrame(VideoFrame&) override { return false; }
  bool PlayNextFrame(VideoFrame**, int32_t&) override { return false; }
  bool Start() override { return false; }
  bool Seek(int64_t) override { return false; }
};

TEST(SDLSink, DeviceUnderTheDummyDriverTakesConvertedSound) {
  TestSink sink;
  {
    LogCapture log;
    EXPECT_FALSE(sink.StartAudio(0, 44100, 16));
    EXPECT_TRUE(log.Contains("Asked to open SDL instance with no audio channels. vidPlaySDL::StartAudio.\n"));
  }
  // Nothing is queued before the device is open.
  std::vector<uint8_t> block = Ramp(100);
  sink.Append(block.data(), 100);
  EXPECT_EQ(ProgramSoundQueue().Fill(), 0);

  LogCapture log;
  ASSERT_TRUE(sink.StartAudio(2, 44100, 8)) << log.text;
  EXPECT_TRUE(log.Contains("SDL opened. Sample rate: 44100. Channels: 2. Bits: 8\n"));
  EXPECT_EQ(sink.audioOpen, 1);
  // 8-bit sound doubles on its way in. Far less than one callback's block
  // waits, so the device thread leaves it there (and plays silence).
  sink.Append(block.data(), 100);
  EXPECT_EQ(ProgramSoundQueue().Fill(), 200);
  // A decoder that keeps its sound for the caller never touches the queue.
  sink.audioToCaller = 1;
  sink.Append(block.data(), 100);
  EXPECT_EQ(ProgramSoundQueue().Fill(), 200);
  EXPECT_TRUE(sink.Stop());
  EXPECT_EQ(sink.audioOpen, 0);
}

}  // namespace
}  // namespace vist
