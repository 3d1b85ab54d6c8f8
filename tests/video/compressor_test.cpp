/*
 * Drives the video compressor with small pictures and sound blocks and checks how it interleaves
 * them. The tests open outputs, feed them, then look at the compressor's counters, its messages or
 * the finished file. Behind the expected numbers is one rule: frames and sound chunks alternate, a
 * chunk holding one frame's worth of sound. Files are read back only after closing, because
 * closing writes the last frame's chunk.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <cctype>
#include <vector>

#include "image/image.h"
#include "support/fake_host.h"
#include "support/fixtures.h"
#include "video/clips.h"
#include "video/compressor.h"
#include "video/ffplayer.h"

namespace vist {
namespace {

using test::LogCapture;

WaveFormat Wave(int channels, int rate, int bits) {
  WaveFormat w;
  w.channels = uint16_t(channels);
  w.samplesPerSec = uint32_t(rate);
  w.bitsPerSample = uint16_t(bits);
  // For 2 channels of 16 bits at 44100 Hz a block is 4 bytes and a second 176400; the chunk sizes
  // expected below rest on these.
  w.blockAlign = uint16_t(channels * bits / 8);
  w.avgBytesPerSec = uint32_t(channels * rate * bits / 8);
  return w;
}

// Frame n of the pattern the test clips show.
Image Picture(int n, int w = 64, int h = 48) {
  return test::MakeImage(w, h, 3, [n](int x, int y, int c) { return test::ExpectedChannel(n, x, y, c); });
}

// Chunk sizes the compressor logged, in order.
std::vector<int> ChunkSizes(const std::string& text) {
  static const std::string kLine = "Writing audio frame of size ";
  std::vector<int> sizes;
  for (size_t at = text.find(kLine); at != std::string::npos; at = text.find(kLine, at + 1)) {
    const size_t digits = at + kLine.size();
    size_t end = digits;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    if (end > digits && end < text.size() && text[end] == '.') sizes.push_back(std::stoi(text.substr(digits, end - digits)));
  }
  return sizes;
}

// The vector owns the sound and the frame only points into it, so a Block must stay alive while
// its frame is in use.
struct Block {
  std::vector<uint8_t> bytes;
  AudioFrame frame;
  Block(int n, uint8_t fill, bool stamped = true, int64_t start = 0) : bytes(n, fill) {
    frame.data = bytes.data();
    frame.capacity = frame.used = n;
    frame.startValid = stamped;
    frame.startTime = start;
  }
};

// Every PCM byte of the file, read with our decoder, which must find
// `frames` pictures.
std::vector<uint8_t> ReadSound(const std::string& path, int frames) {
  vidPlayFF p;
  OpenOptions o;
  o.audioToCaller = 1;
  int32_t length = 0;
  char err[kVideoErrorSize] = {};
  EXPECT_TRUE(p.Open(path.c_str(), length, o, err)) << err;
  EXPECT_EQ(length, frames);
  VideoFrame f;
  // The body is empty because sound gathers in p.audio as pictures are read; it is copied out
  // before p goes away.
  while (p.GetNextFrame(f)) {
  }
  return std::vector<uint8_t>(p.audio.data, p.audio.data + p.audio.used);
}

class Compressor : public ::testing::Test {
 protected:
  std::string Path(const char* name) { return dir + "/" + name; }
  std::string dir = test::TempDir();
  VidCompressor c;
  char err[kVideoErrorSize] = {};
};

TEST_F(Compressor, ChunkSizesAtWholeAndNtscRates) {
  const WaveFormat w = Wave(2, 44100, 16);
  ASSERT_TRUE(c.CreateOutputVideo(Path("a.avi").c_str(), ENCODER_LOSSLESS_AVI, Picture(0), 25, err, &w)) << err;
  for (int i = 0; i < 8; ++i) {
    // 176400 bytes a second over 25 frames is 7056, a whole number of 4-byte blocks, so nothing is
    // carried over.
    EXPECT_EQ(c.NextChunkSize(), 7056);
    EXPECT_EQ(c.audioRemainder, 0);
  }
  ASSERT_TRUE(c.CreateOutputVideo(Path("b.avi").c_str(), ENCODER_LOSSLESS_AVI, Picture(0), 29.97f, err, &w));
  // 176400 / 29.97 gives 5885 whole bytes, one more than 1471 blocks. The odd byte is carried as
  // 1, 2, 3, and on the fourth chunk completes a block: 5884 + 4 = 5888.
  const int cycle[] = {5884, 5884, 5884, 5888};
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(c.NextChunkSize(), cycle[i % 4]) << i;
    EXPECT_EQ(c.audioRemainder, (i + 1) % 4);
  }
}

TEST_F(Compressor, VideoTimeKeepsTheFractionsOfNtscFrames) {
  ASSERT_TRUE(c.CreateOutputVideo(Path("t.avi").c_str(), ENCODER_LOSSLESS_AVI, Picture(0), 29.97f, err, nullptr));
  std::vector<int64_t> steps;
  Image pic = Picture(0);
  for (int i = 0; i < 100; ++i) {
    int64_t before = c.videoTime;
    ASSERT_TRUE(c.WriteOutputFrame(nullptr, err, pic));
    steps.push_back(c.videoTime - before);
  }
  // A frame lasts 33.37 ms, so the times reach 33, 66 and 100, and the third step is 34. Adding a
  // rounded 33 each time would give 3300 after 100 frames, not 3336.
  EXPECT_EQ(c.videoTime, 3336);
  EXPECT_EQ((std::vector<int64_t>(steps.begin(), steps.begin() + 3)), (std::vector<int64_t>{33, 33, 34}));
  EXPECT_TRUE(c.CloseOutputVideo(c.type));
}

TEST_F(Compressor, FrameChunkOrderWithSilentLeadAndUnderflow) {
  const WaveFormat w = Wave(2, 44100, 16);
  const std::string path = Path("lead.avi");
  ASSERT_TRUE(c.CreateOutputVideo(path.c_str(), ENCODER_LOSSLESS_AVI, Picture(0), 25, err, &w)) << err;
  LogCapture log;
  // This video stamp is 380 ms after the first audio stamp below, yet the bytes read back show the
  // sound isn't shifted: it stays right behind the two silent chunks.
  int64_t stamp = 500;
  // Three frames before the first sound.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(c.WriteOutputFrame(&stamp, err, Picture(i)));
  // Frames 2 and 3 were each preceded by a silent chunk.
  EXPECT_EQ(ChunkSizes(log.text), (std::vector<int>{7056, 7056}));
  size_t silent = 0;
  for (size_t p = 0; (p = log.text.find("***Using audio without timestamps. VidCompressor::GrabAudioBytes.\n", p)) !=
                     std::string::npos;
       ++p)
    ++silent;
  EXPECT_EQ(silent, 2u);
  Block first(7056, 0x11, true, 120);
  ASSERT_TRUE(c.WriteOutputAudioFrame(&first.frame, err));  // written at once: a frame came last
  EXPECT_EQ(c.firstAudioStamp, 120);
  EXPECT_EQ(c.firstVideoStamp, 500);
  EXPECT_EQ(c.lastWritten, 1);
  EXPECT_EQ(c.audioBuffered, 0);
  // A later block without stamps is fine; half a chunk underflows.
  Block half(3528, 0x22, false);
  // A chunk came last, so this frame goes out without one before it. That lets the next block be
  // written at once, though it fills only half a chunk.
  ASSERT_TRUE(c.WriteOutputFrame(nullptr, err, Picture(3)));
  ASSERT_TRUE(c.WriteOutputAudioFrame(&half.frame, err));
  EXPECT_TRUE(log.Contains("*** Buffer underflow. VidCompressor::GrabAudioBytes.\n"));
  ASSERT_TRUE(c.WriteOutputFrame(nullptr, err, Picture(4)));  // a chunk came last: none before it
  EXPECT_EQ(c.audioTime, 4 * 40);
  ASSERT_TRUE(c.CloseOutputVideo(c.type));
  c.ReleaseEncoders();
  EXPECT_EQ(c.type, ENCODER_NONE);

  // Read back: 2 silent chunks, the block, half a block and silence, and the
  // last frame's chunk (silent: nothing was left) cut at close.
  const std::vector<uint8_t> sound = ReadSound(path, 5);
  // Five frames need five chunks of 7056 bytes. The full block begins at byte 14112 and the half
  // block covers 21168 to 24695; the rest stays zero.
  std::vector<uint8_t> expected(5 * 7056, 0);
  memset(expected.data() + 2 * 7056, 0x11, 7056);
  memset(expected.data() + 3 * 7056, 0x22, 3528);
  EXPECT_EQ(sound, expected);
}

// Sound that arrived before the last picture is in the file after closing:
// the sound lasts exactly as long as the pictures.
TEST_F(Compressor, CloseWritesTheLastFramesSound) {
  const WaveFormat w = Wave(2, 44100, 16);
  const std::string path = Path("tail.avi");
  ASSERT_TRUE(c.CreateOutputVideo(path.c_str(), ENCODER_LOSSLESS_AVI, Picture(0), 25, err, &w)) << err;
  int64_t stamp = 0;
  ASSERT_TRUE(c.WriteOutputFrame(&stamp, err, Picture(0)));
  // All the sound at once, right after the first frame.
  std::vector<uint8_t> all(3 * 7056);
  // Seven is odd, so the byte pattern repeats only after 256 steps, and 7056 isn't a multiple of
  // 256: swapped chunks would show up.
  for (size_t i = 0; i < all.size(); ++i) all[i] = uint8_t(i * 7 + 1);
  AudioFrame block;
  block.data = all.data();
  block.capacity = block.used = int32_t(all.size());
  block.startValid = 1;
  ASSERT_TRUE(c.WriteOutputAudioFrame(&block, err));
  ASSERT_TRUE(c.WriteOutputFrame(nullptr, err, Picture(1)));
  ASSERT_TRUE(c.WriteOutputFrame(nullptr, err, Picture(2)));
  // Of 21168 bytes, one chunk went out as the block arrived and one before the third frame; the
  // second frame followed a chunk and took none.
  EXPECT_EQ(c.audioBuffered, 7056);  // the third frame's share, still waiting
  ASSERT_TRUE(c.CloseOutputVideo(c.type));
  EXPECT_EQ(ReadSound(path, 3), all);
  // Closing again writes nothing more.
  EXPECT_TRUE(c.CloseOutputVideo(c.type));
}

TEST_F(Compressor, Refusals) {
  const WaveFormat w = Wave(2, 44100, 16);
  {
    EXPECT_FALSE(c.CreateOutputVideo(Path("x.avi").c_str(), 5, Picture(0), 25, err, &w));
    EXPECT_STREQ(err, "Invalid encoder requested 5\n");
    EXPECT_FALSE(c.WriteOutputFrame(nullptr, err, Picture(0)));
    EXPECT_STREQ(err, "Encoder type not initialised (5). WriteOutputFrame.");
    LogCapture log;
    EXPECT_FALSE(c.CloseOutputVideo(0));
    EXPECT_TRUE(log.Contains("Encoder type not initialised. CloseOutputVideo."));
  }
  ASSERT_TRUE(c.CreateOutputVideo(Path("r.avi").c_str(), ENCODER_MPEG4_AVI, Picture(0), 25, err, &w)) << err;
  EXPECT_FALSE(c.WriteOutputAudioFrame(nullptr, err));
  EXPECT_STREQ(err, "***Error NULL pointer provided for audioFrameGrabber. Encoder::WriteOutputAudioFrame.\n");
  {
    // The capture's destructor clears the shared log sink, so captures must not overlap: the end
    // of one would silence the other.
    LogCapture log;
    // A missing stamp is refused only for the first sound; the lead-in test above passes such a
    // block later on.
    Block unstamped(100, 1, false);
    EXPECT_FALSE(c.WriteOutputAudioFrame(&unstamped.frame, err));
    EXPECT_TRUE(log.Contains("First audio sample arrived without valid timestamp.\n"));
    Block empty(0, 0, true);
    EXPECT_FALSE(c.WriteOutputAudioFrame(&empty.frame, err));
    EXPECT_TRUE(log.Contains("Empty audio frame passed in for encoding. Discarding.\n"));
  }
  // A wave format whose byte rate disagrees is corrected.
  WaveFormat wrong = w;
  wrong.avgBytesPerSec = 1000;
  LogCapture log;
  ASSERT_TRUE(c.CreateOutputVideo(Path("s.avi").c_str(), ENCODER_LOSSLESS_AVI, Picture(0), 25, err, &wrong));
  EXPECT_TRUE(log.Contains("Error in audio stream bytes per second. Calculated as 176400, but given as 1000.\n"));
  EXPECT_EQ(c.waveFormat.avgBytesPerSec, 176400u);
}

TEST_F(Compressor, SilentOutputNeverWritesChunksAndQueuesUpToTheLimit) {
  ASSERT_TRUE(c.CreateOutputVideo(Path("q.avi").c_str(), ENCODER_LOSSLESS_AVI, Picture(0), 25, err, nullptr));
  LogCapture log;
  // With no wave format no chunk drains the queue, so it holds 900000 bytes after nine blocks, and
  // reaching the limit itself already counts as overflow.
  Block block(100000, 7, true);
  int accepted = 0;
  for (int i = 0; i < 12; ++i) {
    ASSERT_TRUE(c.WriteOutputFrame(nullptr, err, Picture(i)));
    if (!c.WriteOutputAudioFrame(&block.frame, err)) break;
    ++accepted;
  }
  EXPECT_EQ(accepted, 9);  // the tenth would reach 1000000 bytes
  EXPECT_STREQ(err, "Audio buffer overflow. Attempting to write 100000 bytes.\n");
  EXPECT_TRUE(ChunkSizes(log.text).empty());
  c.CloseOutputVideo(c.type);
  EXPECT_EQ(test::ProbeStreamCount(Path("q.avi")), 1);
}

}  // namespace
}  // namespace vist
