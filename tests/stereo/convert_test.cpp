// Convert3DImage, whose side-by-side sources are read in place, against the
// road it shortens (Decode3DImage, then Encode3DImage), and the encoders that
// write into the caller's previous picture against fresh ones.
#include <gtest/gtest.h>

#include <cstring>

#include "stereo/catalogue.h"
#include "stereo/stereo.h"
#include "support/fake_host.h"
#include "support/fixtures.h"

namespace vist {
namespace {

using test::LogCapture;
using test::MakeTexture;
using test::SameBytes;

// The stride a picture of its own has: rows not padded beyond 4 bytes.
int OwnStride(const Image& img) { return (img.Width() * img.BytesPerPixel() + 3) & ~3; }

TEST(Convert, EveryLayoutFromSideBySideMatchesDecodeThenEncode) {
  // Odd and even widths and heights (an odd source width leaves its last
  // column out of both views), both channel counts, every layout and display
  // type, both resampling modes.
  const struct {
    int w, h;
  } sizes[] = {{2, 1}, {7, 3}, {34, 9}, {61, 20}};
  LogCapture quiet;  // the tiny pictures make some layouts log a refusal
  int compared = 0;
  for (const auto& sz : sizes)
    for (int channels : {3, 4})
      for (int from : {kParallel, kCrossEyed}) {
        const Image source = MakeTexture(sz.w, sz.h, 5 + sz.w, channels);
        Image before;
        before.CopyFrom(source);
        for (int to = 0; to <= kLastDisplayType; ++to)
          for (bool fast : {true, false}) {
            const std::string where = std::to_string(sz.w) + "x" + std::to_string(sz.h) + " channels " +
                                      std::to_string(channels) + " from " + std::to_string(from) + " to " +
                                      std::to_string(to) + " fast " + std::to_string(fast);
            Image l, r, expected, expected2, got, got2;
            float expectedAspect = 0, aspect = 0;
            const bool decoded = Decode3DImage(source, l, r, from, fast).ok();
            const bool encoded =
                decoded && Encode3DImage(expectedAspect, l, expected, &expected2, r, to, fast).ok();
            const Status status = Convert3DImage(aspect, source, from, got, &got2, to, fast);
            ASSERT_EQ(status.ok(), encoded) << where;
            ASSERT_TRUE(SameBytes(source, before)) << where;
            if (!encoded) continue;
            ++compared;
            ASSERT_TRUE(SameBytes(got, expected)) << where;
            ASSERT_EQ(got2.IsEmpty(), expected2.IsEmpty()) << where;
            if (!expected2.IsEmpty()) {
              ASSERT_TRUE(SameBytes(got2, expected2)) << where;
            }
            ASSERT_FLOAT_EQ(aspect, expectedAspect) << where;
            // The outputs are pictures of their own, not windows on the
            // source: writing them leaves the source alone.
            for (Image* out : {&got, &got2}) {
              if (out->IsEmpty()) continue;
              ASSERT_EQ(out->RowStride(), OwnStride(*out)) << where;
              for (int y = 0; y < out->Height(); ++y)
                std::memset(out->Row(y), 0xA5, static_cast<size_t>(out->Width()) * out->BytesPerPixel());
            }
            ASSERT_TRUE(SameBytes(source, before)) << where;
          }
      }
  EXPECT_GT(compared, 400);
}

TEST(Convert, OtherSourceLayoutsGoThroughTheirDecoder) {
  const Image source = MakeTexture(40, 30, 3);
  for (int from : {kAboveBelow, kInterlaced, kColourAnaglyph, kDLP3D}) {
    Image l, r, expected, got;
    float a1 = 0, a2 = 0;
    ASSERT_TRUE(Decode3DImage(source, l, r, from, true));
    ASSERT_TRUE(Encode3DImage(a1, l, expected, nullptr, r, kParallel, true));
    ASSERT_TRUE(Convert3DImage(a2, source, from, got, nullptr, kParallel, true));
    EXPECT_TRUE(SameBytes(got, expected)) << from;
  }
}

TEST(Convert, OutputMayBeTheSource) {
  for (int to : {kAboveBelow, kInterlaced, kColourAnaglyph, kParallel, k2DLeft}) {
    Image img = MakeTexture(30, 12, 9), expected;
    float aspect = 0;
    ASSERT_TRUE(Convert3DImage(aspect, img, kParallel, expected, nullptr, to, true));
    ASSERT_TRUE(Convert3DImage(aspect, img, kParallel, img, nullptr, to, true)) << to;
    EXPECT_TRUE(SameBytes(img, expected)) << to;
  }
}

TEST(Convert, FailuresLeaveTheOutputsAlone) {
  LogCapture log;
  const Image source = MakeTexture(20, 10, 4), empty;
  Image out = MakeTexture(5, 5, 1), second = MakeTexture(5, 5, 2);
  const GdkPixbuf* before[2] = {out.Pixbuf(), second.Pixbuf()};
  float aspect = 0;
  EXPECT_FALSE(Convert3DImage(aspect, source, kParallel, out, &second, 99, true));
  EXPECT_FALSE(Convert3DImage(aspect, source, 99, out, &second, kParallel, true));
  EXPECT_FALSE(Convert3DImage(aspect, empty, kParallel, out, &second, kAboveBelow, true));
  EXPECT_TRUE(log.Contains("Unknown 3D image type. - Decode3DImage.\n"));
  EXPECT_EQ(out.Pixbuf(), before[0]);
  EXPECT_EQ(second.Pixbuf(), before[1]);
}

TEST(Encode, LayoutsWritingIntoThePreviousPictureGiveFreshBytes) {
  // A video converts frame after frame into one output picture: the second
  // frame written over the first must be the second frame's fresh encoding,
  // and a previous picture someone else still holds is never written.
  for (int id : {kAboveBelow, kInterlaced, kDLP3D})
    for (int channels : {3, 4})
      for (bool fast : {true, false}) {
        const Image l1 = MakeTexture(23, 17, 1, channels), r1 = MakeTexture(23, 17, 2, channels);
        const Image l2 = MakeTexture(23, 17, 3, channels), r2 = MakeTexture(23, 17, 4, channels);
        Image out, fresh, held;
        float aspect = 0;
        ASSERT_TRUE(Encode3DImage(aspect, l1, out, nullptr, r1, id, fast));
        Image first;
        first.CopyFrom(out);
        ASSERT_TRUE(Encode3DImage(aspect, l2, fresh, nullptr, r2, id, fast));
        const GdkPixbuf* previous = out.Pixbuf();
        ASSERT_TRUE(Encode3DImage(aspect, l2, out, nullptr, r2, id, fast));
        EXPECT_TRUE(SameBytes(out, fresh)) << id << " " << channels << " " << fast;
        if (fast) {
          EXPECT_EQ(out.Pixbuf(), previous) << id << ": the previous picture is written, not a new one";
        }
        // Held elsewhere: the encoder must make a new picture.
        Image::ShareImage(out, held);
        Image heldBytes;
        heldBytes.CopyFrom(held);
        ASSERT_TRUE(Encode3DImage(aspect, l1, out, nullptr, r1, id, fast));
        EXPECT_TRUE(SameBytes(out, first)) << id;
        EXPECT_TRUE(SameBytes(held, heldBytes)) << id;
      }
}

}  // namespace
}  // namespace vist
