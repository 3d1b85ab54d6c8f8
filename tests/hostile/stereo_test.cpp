// Degenerate pictures through every layout's encoder and decoder: one pixel,
// one pixel wide and one pixel high. Layouts that halve, interlace, tile or
// crop must refuse cleanly or give a picture; none may step outside a row.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "image/image.h"
#include "stereo/catalogue.h"
#include "stereo/stereo.h"
#include "support/fake_host.h"
#include "support/fixtures.h"

namespace vist {
namespace {

using test::LogCapture;

constexpr std::pair<int, int> kDegenerateSizes[] = {{1, 1}, {1, 100000}, {100000, 1}};

Image Marker() {
  return test::MakeImage(2, 2, 3, [](int, int, int) { return uint8_t(9); });
}

TEST(HostileStereo, DegeneratePicturesThroughEveryEncoderAndDecoder) {
  for (auto [w, h] : kDegenerateSizes) {
    const Image left = test::MakeTexture(w, h, 3);
    const Image right = test::MakeTexture(w, h, 4);
    ASSERT_FALSE(left.IsEmpty());
    for (int id = 0; id <= kLastDisplayType; ++id) {
      for (bool fast : {false, true}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h << " id " << id << (fast ? " fast" : ""));
        Image out, outRight;
        float aspect = -1;
        LogCapture log;
        if (!Encode3DImage(aspect, left, out, &outRight, right, id, fast)) {
          EXPECT_FALSE(log.text.empty()) << "refused without a word";
          continue;
        }
        ASSERT_FALSE(out.IsEmpty());
        EXPECT_TRUE(std::isfinite(aspect));
        EXPECT_GT(aspect, 0);
        if (id >= kNumStereoFormats) continue;  // display pictures are not decoded
        Image l = Marker(), r = Marker();
        LogCapture decodeLog;
        if (Decode3DImage(out, l, r, id, fast)) {
          EXPECT_FALSE(l.IsEmpty());
          EXPECT_FALSE(r.IsEmpty());
        } else {
          EXPECT_FALSE(decodeLog.text.empty());
          EXPECT_EQ(l.Width(), 2) << "a refused decode changed the views";
          EXPECT_EQ(r.Width(), 2);
        }
      }
    }
  }
}

// The lossless side-by-side layouts must give the very same pixels back,
// even when a half is a single column.
TEST(HostileStereo, SideBySideRoundTripsDegeneratePictures) {
  for (auto [w, h] : kDegenerateSizes) {
    const Image left = test::MakeTexture(w, h, 5);
    const Image right = test::MakeTexture(w, h, 6);
    for (int id : {int(kParallel), int(kCrossEyed)}) {
      SCOPED_TRACE(testing::Message() << w << "x" << h << " id " << id);
      Image out, l, r;
      float aspect = 0;
      ASSERT_TRUE(Encode3DImage(aspect, left, out, nullptr, right, id, false));
      EXPECT_EQ(out.Width(), 2 * w);
      EXPECT_FLOAT_EQ(aspect, float(2 * w) / float(h));
      ASSERT_TRUE(Decode3DImage(out, l, r, id, false));
      EXPECT_TRUE(test::SameBytes(l, left));
      EXPECT_TRUE(test::SameBytes(r, right));
    }
  }
}

// A picture narrower than two pixels has no halves: the side-by-side decoders
// must refuse it or give non-empty views, never zero-width ones.
TEST(HostileStereo, OneColumnPictureThroughEveryDecoder) {
  for (auto [w, h] : kDegenerateSizes) {
    const Image source = test::MakeTexture(w, h, 7);
    for (int id = 0; id < kNumStereoFormats; ++id) {
      SCOPED_TRACE(testing::Message() << w << "x" << h << " layout " << id);
      Image left = Marker(), right = Marker();
      LogCapture log;
      if (Decode3DImage(source, left, right, id, false)) {
        EXPECT_FALSE(left.IsEmpty());
        EXPECT_FALSE(right.IsEmpty());
        EXPECT_LE(left.Width(), w);
        EXPECT_LE(left.Height(), h);
      } else {
        EXPECT_FALSE(log.text.empty());
        EXPECT_EQ(left.Width(), 2);
        EXPECT_EQ(right.Width(), 2);
      }
    }
  }
}

}  // namespace
}  // namespace vist
