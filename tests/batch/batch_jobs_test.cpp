// Batch convert and batch combine over real files: naming, pairing, what a
// run reports when an input cannot be read or an output cannot be saved,
// cancelling, and the video output with every encoder.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "batch/batch_jobs.h"
#include "image/fileformats.h"
#include "image/image.h"
#include "image/imagefile.h"
#include "processing/filter_list.h"
#include "stereo/stereo.h"
#include "support/fake_host.h"
#include "support/fixtures.h"
#include "video/compressor.h"

namespace vist {
namespace {

namespace fs = std::filesystem;
using test::FakeHost;
using test::SameBytes;

// These numbers go to the encoder and into the jobs' inputFormat and outputFormat alike, so an
// expected picture built here and the job under test use the same layout.
constexpr int kParallel = 0;
constexpr int kCrossEyed = 1;

// Saves as PNG whatever the path says. PNG is lossless, so pictures read back can be compared byte
// for byte with ones rebuilt from their seed. It returns the path so that calls can sit inside a
// list of inputs.
std::string Write(const std::string& path, const Image& img) {
  EXPECT_TRUE(SaveImage(path, img, kFormatPng).ok()) << path;
  return path;
}

// A side-by-side picture whose halves are textures of `seed` and seed + 1.
Image SideBySide(int halfW, int h, uint32_t seed) {
  // Seed 3 gives a left half of texture 3 and a right half of texture 4. A test can therefore
  // rebuild either eye by itself, without splitting the file.
  Image l = test::MakeTexture(halfW, h, seed), r = test::MakeTexture(halfW, h, seed + 1), out;
  float aspect = 0;
  EXPECT_TRUE(Encode3DImage(aspect, l, out, nullptr, r, kParallel, false).ok());
  return out;
}

// The prefix goes before the file name, not before the path: "/l/a.jpg" with "3d_" becomes
// "/l/3d_a.png". A name without a folder stays relative.
TEST(BatchNaming, OutputsGoBesideTheirInputWithPrefixAndTheTypesExtension) {
  struct Case {
    const char* input;
    const char* prefix;
    int format;
    const char* expected;
  } cases[] = {
      {"/in/pic.jpg", "new_", kFormatPng, "/in/new_pic.png"},
      {"/l/a.jpg", "3d_", kFormatPng, "/l/3d_a.png"},
      {"/in/pic.jpg", "", kFormatJps, "/in/pic.jps"},
      {"/in/PIC.JPG", "x", kFormatJpeg, "/in/xPIC.JPG"},   // already ends with it: kept
      {"/in/noext", "p_", kFormatBmp, "/in/p_noext.bmp"},
      {"/dir.d/name", "", kFormatPng, "/dir.d/name.png"},  // a dot in a folder is no extension
      {"rel.png", "q", kFormatMpo, "qrel.mpo"},
  };
  for (const Case& c : cases) EXPECT_EQ(BatchOutputName(c.input, c.prefix, c.format), c.expected) << c.input;
}

TEST(BatchShard, ParsesOnlyKOfN) {
  Shard s;
  EXPECT_TRUE(ParseShard("0/1", s));
  EXPECT_TRUE(ParseShard("3/4", s));
  // The index counts from 0, so 3 is the last valid one of four and "4/4" is refused below.
  EXPECT_EQ(s.index, 3);
  EXPECT_EQ(s.count, 4);
  // Covers a missing half, an index at or past the count, negative numbers, a zero count, letters,
  // trailing text, and an index too large for a 32-bit int.
  for (const char* bad : {"", "1", "4/4", "5/4", "-1/4", "1/0", "1/-2", "a/4", "1/4x", "/4", "1/", "99999999999/1"})
    EXPECT_FALSE(ParseShard(bad, s)) << bad;
}

TEST(BatchShard, ShardsCoverEveryInputExactlyOnceInOrder) {
  for (size_t size = 0; size <= 13; ++size)
    for (int n = 1; n <= 5; ++n) {
      // One counter for each input, summed over all n shards. Five inputs in two shards give 0, 2,
      // 4 and 1, 3, so each counter ends at 1. Where n exceeds size, some shards are empty and the
      // inner loop is skipped for them.
      std::vector<int> seen(size, 0);
      for (int k = 0; k < n; ++k) {
        const std::vector<size_t> mine = ShardPositions(size, {k, n});
        for (size_t j = 0; j < mine.size(); ++j) {
          // An ASSERT rather than an EXPECT, because the position indexes `seen` a few lines down
          // and a wrong one would write outside it.
          ASSERT_LT(mine[j], size);
          EXPECT_EQ(mine[j] % static_cast<size_t>(n), static_cast<size_t>(k));
          if (j > 0) {
            EXPECT_GT(mine[j], mine[j - 1]);
          }
          ++seen[mine[j]];
        }
      }
      for (size_t i = 0; i < size; ++i) EXPECT_EQ(seen[i], 1) << "size " << size << " n " << n << " input " << i;
    }
}

// Googletest builds a new fixture for each test, so the filter list starts empty and the host's
// records start fresh. The host is not passed to the jobs, yet the tests read from it the messages
// and progress steps that a run reports.
class BatchFiles : public ::testing::Test {
 protected:
  FakeHost host;
  std::string dir = test::TempDir();
  FilterList filters;
  ParamPool pool;
  FilterRunState running;
};

TEST_F(BatchFiles, CombinePairsWhileBothListsLastAndNamesByTheLeftPicture) {
  fs::create_directories(dir + "/l");
  fs::create_directories(dir + "/r");
  std::vector<std::string> left, right;
  // The double extension checks that only the last one counts: "a0.jpg.png" saved as PNG becomes
  // "3d_a0.jpg.png". Separate folders for left and right show whose folder the output goes to.
  for (int i = 0; i < 5; ++i) left.push_back(Write(dir + "/l/a" + std::to_string(i) + ".jpg.png", test::MakeTexture(24, 16, i)));
  for (int i = 0; i < 3; ++i) right.push_back(Write(dir + "/r/b" + std::to_string(i) + ".png", test::MakeTexture(24, 16, 10 + i)));
  BatchCombineJob job;
  job.outputFormat = kParallel;
  job.prefix = "3d_";
  job.fileFormat = kFormatPng;
  BatchResult result;
  ASSERT_TRUE(BatchCombine(left, right, filters, pool, running, job, result).ok());
  EXPECT_EQ(result.end, BatchEnd::Finished);
  // Three pairs of five steps: the bar stops at 60 per cent.
  EXPECT_EQ(host.progressTotal, 5);
  EXPECT_EQ(host.steps, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(host.progressEnds, 1);
  ASSERT_EQ(result.written.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    const std::string out = dir + "/l/3d_a" + std::to_string(i) + ".jpg.png";
    EXPECT_EQ(result.written[i], out);
    Image got, expected;
    ASSERT_TRUE(LoadImage(out, got).ok());
    float aspect = 0;
    // The expected picture is encoded in memory from the same seeds, i for the left eye and 10 + i
    // for the right. Two 24-pixel halves give the width of 48 checked below.
    ASSERT_TRUE(Encode3DImage(aspect, test::MakeTexture(24, 16, i), expected, nullptr, test::MakeTexture(24, 16, 10 + i),
                              kParallel, false).ok());
    EXPECT_EQ(got.Width(), 48);
    EXPECT_TRUE(SameBytes(got, expected)) << out;
  }
  // The fourth left picture has no partner, so no output may exist for it.
  EXPECT_FALSE(fs::exists(dir + "/l/3d_a3.jpg.png"));
  EXPECT_TRUE(host.messages.empty());  // no completion message
}

TEST_F(BatchFiles, CombineWithAnEmptyRightListWritesNothing) {
  const std::vector<std::string> left = {Write(dir + "/a.png", test::MakeTexture(8, 8))};
  BatchResult result;
  ASSERT_TRUE(BatchCombine(left, {}, filters, pool, running, BatchCombineJob{}, result).ok());
  // An empty list is no error: the progress bar is still started and ended once, with no step
  // between.
  EXPECT_EQ(host.progressStarts, 1);
  EXPECT_EQ(host.progressEnds, 1);
  EXPECT_TRUE(host.steps.empty());
  EXPECT_TRUE(result.written.empty());
  EXPECT_EQ(fs::directory_iterator(dir)->path().filename(), "a.png");
}

TEST_F(BatchFiles, CombineReportsAnUnreadablePairAndAFailedSaveAndGoesOn) {
  std::vector<std::string> left, right;
  for (int i = 0; i < 3; ++i) {
    left.push_back(Write(dir + "/l" + std::to_string(i) + ".png", test::MakeTexture(16, 8, i)));
    right.push_back(Write(dir + "/r" + std::to_string(i) + ".png", test::MakeTexture(16, 8, 5 + i)));
  }
  right[1] = dir + "/missing.png";
  // The third pair's output name is taken by a folder: its save must fail.
  fs::create_directories(dir + "/c_l2.bmp");
  BatchCombineJob job;
  job.prefix = "c_";
  job.fileFormat = kFormatBmp;
  BatchResult result;
  ASSERT_TRUE(BatchCombine(left, right, filters, pool, running, job, result).ok());
  EXPECT_EQ(result.written, (std::vector<std::string>{dir + "/c_l0.bmp"}));
  ASSERT_EQ(result.failed.size(), 2u);
  // A load failure is filed under the file that could not be read, here the right one, while a
  // failed save is filed under the left picture that names the output.
  EXPECT_EQ(result.failed[0].input, dir + "/missing.png");
  EXPECT_EQ(result.failed[1].input, left[2]);
  EXPECT_EQ(host.messages,
            (std::vector<std::string>{"Unable to open file.", "Unable to save combined file: " + dir + "/c_l2.bmp"}));
  // Failed pairs advance the bar too, and the call still returns ok. Failures show only in
  // `result.failed` and the messages.
  EXPECT_EQ(host.steps, (std::vector<int>{1, 2, 3}));
}

TEST_F(BatchFiles, ConvertSplitsFiltersEncodesAndNamesEachFile) {
  const std::string in = Write(dir + "/pic.png", SideBySide(20, 12, 3));
  // One filter in the list: mirror, replayed on every pair.
  AddFilterEntry(filters, "Mirror", 2, pool.Take());
  BatchConvertJob job;
  job.inputFormat = kParallel;
  job.outputFormat = kCrossEyed;
  job.prefix = "new_";
  job.fileFormat = kFormatPng;
  BatchResult result;
  ASSERT_TRUE(BatchConvert({in}, filters, pool, running, job, result).ok());
  EXPECT_EQ(result.written, (std::vector<std::string>{dir + "/new_pic.png"}));
  // Rebuilds by hand what the job should do: take textures 3 and 4 as the eyes, mirror each one
  // separately, then pack them cross-eyed.
  Image got, l = test::MakeTexture(20, 12, 3), r = test::MakeTexture(20, 12, 4), expected;
  ASSERT_TRUE(l.Flip(true) && r.Flip(true));
  float aspect = 0;
  ASSERT_TRUE(Encode3DImage(aspect, l, expected, nullptr, r, kCrossEyed, false).ok());
  ASSERT_TRUE(LoadImage(dir + "/new_pic.png", got).ok());
  EXPECT_TRUE(SameBytes(got, expected));
  EXPECT_EQ(host.progressTask, "Combining Images");
  // Unlike combine, convert ends with a completion message.
  EXPECT_EQ(host.messages, (std::vector<std::string>{"Batch processing complete."}));
}

TEST_F(BatchFiles, ConvertSkipsAnUnreadableFileAndKeepsWhatACancelledRunFinished) {
  std::vector<std::string> files;
  for (int i = 0; i < 10; ++i) files.push_back(Write(dir + "/f" + std::to_string(i) + ".png", SideBySide(8, 8, i)));
  files[1] = dir + "/f1.png.broken";
  {
    // The file exists but holds no picture, so it is the decoding that fails, not the search for
    // the file. Closing it before the run makes sure the text is on disk.
    FILE* f = std::fopen(files[1].c_str(), "wb");
    std::fputs("not a picture", f);
    std::fclose(f);
  }
  host.cancelAfter = 3;
  BatchConvertJob job;
  job.prefix = "o_";
  job.fileFormat = kFormatBmp;
  BatchResult result;
  ASSERT_TRUE(BatchConvert(files, filters, pool, running, job, result).ok());
  EXPECT_EQ(result.end, BatchEnd::Cancelled);
  // `done` counts handled inputs, failed ones included: f0 and f2 were written and the broken one
  // failed, which makes 3. The cancelled run still returns ok, so callers must look at
  // `result.end`.
  EXPECT_EQ(result.done, 3);
  EXPECT_EQ(result.written, (std::vector<std::string>{dir + "/o_f0.bmp", dir + "/o_f2.bmp"}));
  ASSERT_EQ(result.failed.size(), 1u);
  EXPECT_EQ(result.failed[0].input, files[1]);
  for (int i = 3; i < 10; ++i) EXPECT_FALSE(fs::exists(dir + "/o_f" + std::to_string(i) + ".bmp")) << i;
  EXPECT_EQ(host.messages, (std::vector<std::string>{"Unable to open file.", "Batch processing complete."}));
}

// A token set while an input is in its filter list: that input is not
// saved, the run ends Cancelled.
TEST_F(BatchFiles, ASetTokenStopsBeforeTheNextSave) {
  std::vector<std::string> files;
  for (int i = 0; i < 3; ++i) files.push_back(Write(dir + "/t" + std::to_string(i) + ".png", SideBySide(8, 8, i)));
  CancelFlag stop;
  // The request is made before the run begins, so even the first input must not be saved. This
  // route goes through the job's token, not through the host's cancelAfter.
  stop.Request();
  BatchConvertJob job;
  job.prefix = "o_";
  job.fileFormat = kFormatBmp;
  job.cancel = stop.Token();
  BatchResult result;
  ASSERT_TRUE(BatchConvert(files, filters, pool, running, job, result).ok());
  EXPECT_EQ(result.end, BatchEnd::Cancelled);
  EXPECT_TRUE(result.written.empty());
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(fs::exists(dir + "/o_t" + std::to_string(i) + ".bmp")) << i;
}

TEST_F(BatchFiles, ARunThatWouldWriteOverOneOfItsInputsIsRefusedBeforeItStarts) {
  // Kept in memory to prove at the end that the file on disk is unchanged.
  const Image original = SideBySide(8, 8, 1);
  const std::string in = Write(dir + "/same.png", original);
  const std::string other = Write(dir + "/other.png", SideBySide(8, 8, 2));
  BatchConvertJob job;
  job.outputFormat = kCrossEyed;
  job.fileFormat = kFormatPng;  // no prefix, same type: the names are the inputs'
  BatchResult result;
  EXPECT_FALSE(BatchConvert({other, in}, filters, pool, running, job, result).ok());
  // Combining a.png with b.png into "a.png" would lose the left picture.
  BatchCombineJob combine;
  combine.fileFormat = kFormatPng;
  // The output is named after the left input, so without a prefix it would be same.png itself.
  EXPECT_FALSE(BatchCombine({in}, {other}, filters, pool, running, combine, result).ok());
  EXPECT_EQ(result.end, BatchEnd::Refused);
  EXPECT_EQ(host.messages.size(), 2u);  // one message for each run, not one per file
  // The refusal comes before the progress bar is opened, so no end call is due either.
  EXPECT_EQ(host.progressStarts, 0);
  Image still;
  ASSERT_TRUE(LoadImage(in, still).ok());
  EXPECT_TRUE(SameBytes(still, original));
  EXPECT_FALSE(fs::exists(dir + "/same.png.tmp"));
}

TEST_F(BatchFiles, ConvertToVideoNeedsANameAndTurnsABadRateInto30) {
  const std::string in = Write(dir + "/v.png", SideBySide(16, 16, 1));
  BatchConvertJob job;
  job.toVideo = true;
  BatchResult result;
  // videoPath is still empty here. The run is refused with a message before any progress starts.
  EXPECT_FALSE(BatchConvert({in}, filters, pool, running, job, result).ok());
  EXPECT_EQ(host.messages, (std::vector<std::string>{"Please select a video filename."}));
  EXPECT_EQ(host.progressStarts, 0);
  EXPECT_EQ(fs::directory_iterator(dir)->path().filename(), "v.png");

  // Must exist before the run, since the warning about the rate is logged during it.
  test::LogCapture log;
  job.videoPath = dir + "/half.avi";
  job.encoderType = ENCODER_LOSSLESS_AVI;
  job.frameRate = 0.5;
  // The same input listed twice is not merged: it gives two frames.
  ASSERT_TRUE(BatchConvert({in, in}, filters, pool, running, job, result).ok());
  EXPECT_TRUE(log.Contains("Overriding invalid framerate."));
  std::string out;
  ASSERT_EQ(test::RunCommand("ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate,nb_frames "
                             "-of csv=p=0 '" + job.videoPath + "'", &out), 0) << out;
  // ffprobe prints the rate as a fraction, then the frame count, so this means 30 frames a second
  // and 2 frames. Only the first line is compared.
  EXPECT_EQ(out.substr(0, out.find('\n')), "30/1,2");
}

TEST_F(BatchFiles, ConvertToVideoWritesEveryConvertedPictureWithEveryEncoder) {
  std::vector<std::string> files;
  for (int i = 0; i < 3; ++i) files.push_back(Write(dir + "/s" + std::to_string(i) + ".png", SideBySide(32, 32, i)));
  // The absent file sits second, so the run has to carry on past a gap in the middle: four inputs,
  // three frames, one failure.
  files.insert(files.begin() + 1, dir + "/absent.png");
  struct Case {
    int encoder;
    const char* name;
  } cases[] = {{ENCODER_MPEG4_AVI, "m.avi"},
               {ENCODER_LOSSLESS_AVI, "l.avi"},
               {ENCODER_WEBM, "w.webm"},
               {ENCODER_DSHOW, "d.avi"},
               {ENCODER_DSHOW, "d.wmv"}};
  for (const Case& c : cases) {
    host.messages.clear();
    BatchConvertJob job;
    job.toVideo = true;
    job.videoPath = dir + "/" + c.name;
    job.encoderType = c.encoder;
    job.outputFormat = kCrossEyed;
    job.frameRate = 10;
    // A new result for each encoder keeps the frame and failure counts of the cases apart.
    BatchResult result;
    ASSERT_TRUE(BatchConvert(files, filters, pool, running, job, result).ok()) << c.name;
    EXPECT_EQ(result.frames, 3) << c.name;
    ASSERT_EQ(result.failed.size(), 1u);
    std::string out;
    // With -count_frames ffprobe decodes the stream and counts what it reads, so the check does
    // not depend on a frame count stored in the container.
    ASSERT_EQ(test::RunCommand("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                               "stream=nb_read_frames,width,height -of csv=p=0 '" + job.videoPath + "'", &out), 0)
        << c.name << ": " << out;
    // ffprobe prints fields in its own order, not the requested one: width 64 from two 32-pixel
    // halves, height 32, then 3 frames.
    EXPECT_EQ(out.substr(0, out.find('\n')), "64,32,3") << c.name;
  }
}

}  // namespace
}  // namespace vist
