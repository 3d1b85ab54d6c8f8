// Start-up with a file and a format number: the picture is split in the
// format the command line names.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include "app/startup.h"
#include "display/recording.h"
#include "image/imagefile.h"
#include "app/main_state.h"
#include "stereo/catalogue.h"
#include "stereo/stereo.h"
#include "support/fake_host.h"
#include "support/fixtures.h"

namespace vist {
namespace {

// Each test starts the program on a known picture with a given list of words, then compares the
// bytes in Main().left and Main().right with the views it expects. The host and display are passed
// to start-up by address, so they are members and last as long as the test.
class StartupFormats : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::EnsureGtk()) << "needs a display (run under xvfb-run)";
    // Two different views side by side, saved losslessly.
    pair_ = test::MakeTexture(64, 32, 3);
    path_ = test::TempDir() + "/pair.png";
    ASSERT_TRUE(gdk_pixbuf_save(pair_.Pixbuf(), path_.c_str(), "png", nullptr, nullptr));
  }

  bool Start(const std::vector<std::string>& args) {
    StartupOptions o;
    o.enterDataFolder = false;
    o.applyConsole = false;
    o.host = &host_;
    o.display = &display_;
    return StartProgram(args, o);
  }

  // On the 64-pixel pair, which = 1 copies 32 columns starting at 1 * 64 / 2 = 32, the right half;
  // 0 gives the left half. A failed copy marks the test as failed but does not stop it.
  Image Half(const Image& img, int which) {
    Image part;
    EXPECT_TRUE(Image::CopyFromImagePart(img, part, img.Width() / 2, img.Height(), which * img.Width() / 2, 0));
    return part;
  }

  test::FakeHost host_;
  RecordingDisplay display_;
  Image pair_;
  std::string path_;
};

// Crossed views: the left pane gets the right half of the file, hence index 1 before 0.
TEST_F(StartupFormats, PathWithoutNumberIsCrossEyed) {
  ASSERT_TRUE(Start({path_}));
  EXPECT_TRUE(test::SameBytes(Main().left, Half(pair_, 1)));
  EXPECT_TRUE(test::SameBytes(Main().right, Half(pair_, 0)));
}

TEST_F(StartupFormats, NumberNamesTheLayout) {
  test::LogCapture log;
  ASSERT_TRUE(Start({"debug", "audio", path_, "2"}));
  EXPECT_TRUE(log.Contains("Format 2 requested.\n"));
  // "Above/Below": each view is a half-height band stretched back.
  EXPECT_EQ(Main().left.Width(), 64);
  EXPECT_EQ(Main().left.Height(), 32);
  Image l, r;
  // The expected views are decoded straight from the picture in memory, so this checks which
  // layout start-up chose, not the decoder itself.
  ASSERT_TRUE(Decode3DImage(pair_, l, r, kAboveBelow, false));
  EXPECT_TRUE(test::SameBytes(Main().left, l));
  EXPECT_TRUE(test::SameBytes(Main().right, r));
}

TEST_F(StartupFormats, UnknownNumberKeepsTheSplash) {
  test::LogCapture log;
  // 99 reads as a number but names no layout, so decoding fails and the splash stays, with its
  // left half in the left pane.
  ASSERT_TRUE(Start({path_, "99"}));
  EXPECT_TRUE(log.Contains("Unknown 3D image type. - Decode3DImage.\n"));
  Image splash;
  ASSERT_TRUE(LoadImage("./graphics/splash-am.jpg", splash));
  EXPECT_TRUE(test::SameBytes(Main().left, Half(splash, 0)));
  EXPECT_TRUE(test::SameBytes(Main().right, Half(splash, 1)));
}

}  // namespace
}  // namespace vist
