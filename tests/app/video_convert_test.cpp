// The convert window frmVideoEdit3 and the join window frmVideoCombine5
// under Xvfb, driven through their widgets; the outputs are read back with
// ffprobe/ffmpeg, not with our own decoder.
#include <gtk/gtk.h>

#include <filesystem>

#include "app/catalogue_combo.h"
#include "app/mainwindow.h"
#include "app/menus.h"
#include "app/video_windows.h"
#include "gui_fixture.h"
#include "support/dialog_driver.h"
#include "app/main_state.h"
#include "stereo/catalogue.h"
#include "stereo/stereo.h"
#include "video/vidtools.h"
#include "workflows/video_jobs.h"
#include "workflows/wclips.h"

namespace vist {
namespace {

using test::Gui;
using test::Px;

constexpr int kMpeg4Entry = 1, kWebmEntry = 2, kLosslessEntry = 3, kWmvEntry = 4, kDirectShowAviEntry = 5;  // save-video entries
constexpr const char* kStartMessage =
    "Please check the start time. It is after the end of at least one of the video clips.";

void SetText(const char* entry, const std::string& text) { gtk_entry_set_text(GTK_ENTRY(Widget(entry)), text.c_str()); }
void Tick(const char* box, bool on) { gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(Widget(box)), on); }
void Select(const char* combo, int layout) {
  gtk_combo_box_set_active(GTK_COMBO_BOX(Widget(combo)), ComboPosOfID(layout));
}
bool Visible(const char* window) { return gtk_widget_get_visible(Widget(window)); }

class VideoWindows : public Gui {
 protected:
  void TearDown() override {
    SetHost(&host);  // a test may have run under a host of its own
    ResetPanes();
    Gui::TearDown();
  }

  // Opens the side-by-side clip through the convert window's input button
  // (the format chooser accepts "Parallel") and picks the output.
  void PrepareConvert(bool sound, const std::string& output, int entry, int layout) {
    source = test::SideBySideClip(sound);
    ASSERT_FALSE(source.empty());
    ShowVideoWindow("frmVideoEdit3");
    SetModalHook([](GtkWidget* w) {
      gtk_widget_show(w);
      Select("cmbFormat", kParallel);
      Click("cmdPApply");
    });
    Answer(source);
    Click("cmdOpenInput3");
    ASSERT_EQ(gtk_label_get_text(GTK_LABEL(Widget("lblInput3"))), source);
    ASSERT_EQ(Video().State().stereoVideoMode, 1);
    outPath = test::TempDir() + "/" + output;
    Answer(outPath, entry);
    Click("cmdOpenOutput3");
    ASSERT_EQ(gtk_label_get_text(GTK_LABEL(Widget("lblOutput3"))), outPath);
    Select("cmbOutput3", layout);
    host.messages.clear();  // the save dialog's one-time hint
  }

  std::string source, outPath;
};

TEST_F(VideoWindows, ConvertsToAnaglyphAviAndWebmAndLosslessAboveBelow) {
  struct Case {
    const char* file;
    int entry, layout;
    bool audio;
    const char* codec;
  } cases[] = {
      {"anaglyph.avi", kMpeg4Entry, kColourAnaglyph, true, "mpeg4"},
      {"anaglyph.webm", kWebmEntry, kColourAnaglyph, true, "vp8"},  // "Google Video"
      {"abovebelow.avi", kLosslessEntry, kAboveBelow, false, "huffyuv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    PrepareConvert(true, c.file, c.entry, c.layout);
    EXPECT_EQ(Entry("txtFromTime3"), "0");
    Tick("chkAudio3", c.audio);
    Click("cmdConvert3");
    EXPECT_TRUE(host.messages.empty()) << host.messages[0];
    EXPECT_EQ(host.progressTask, "Converting video");
    EXPECT_EQ(test::ProbeFrames(outPath), 50);
    EXPECT_EQ(test::ProbeCodec(outPath, "v:0"), c.codec);
    EXPECT_EQ(test::ProbeStreams(outPath, "audio"), c.audio ? 1 : 0);
    if (c.audio) {
      // The tone starting at 1.00 s (source frame 25) starts within one frame there.
      const long onset = test::FirstLoud(test::ReadSound(outPath, 44100), 3000);
      EXPECT_NEAR(onset, 44100, 44100 / 25);
    }
    EXPECT_EQ(LastOutputVideo().lastOutputPath, outPath);
    EXPECT_EQ(LastOutputVideo().lastOutputFormat, c.layout);
  }
  // The lossless frames are the decoded source frames in the chosen layout.
  std::vector<Image> in = test::ReadFrames(source), out = test::ReadFrames(outPath);
  ASSERT_EQ(in.size(), 50u);
  ASSERT_EQ(out.size(), 50u);
  for (int n : {0, 37}) {
    Image l, r, expected;
    float aspect = 0;
    ASSERT_TRUE(Decode3DImage(in[n], l, r, kParallel, false));
    ASSERT_TRUE(Encode3DImage(aspect, l, expected, nullptr, r, kAboveBelow, false));
    EXPECT_TRUE(test::SameBytes(out[n], expected)) << n;
  }
}

TEST_F(VideoWindows, StartAndStopAfterAndAStartPastTheEnd) {
  PrepareConvert(false, "stop.avi", kLosslessEntry, kParallel);
  SetText("txtFromTime3", "5");
  Tick("chkStop3", true);
  SetText("txtStopAfter3", "10");
  Click("cmdConvert3");
  EXPECT_TRUE(host.messages.empty()) << host.messages[0];
  std::vector<Image> in = test::ReadFrames(source), out = test::ReadFrames(outPath);
  ASSERT_EQ(out.size(), 10u);
  EXPECT_TRUE(test::SameBytes(out[0], in[5]));
  EXPECT_TRUE(test::SameBytes(out[9], in[14]));

  std::filesystem::remove(outPath);
  int starts = host.progressStarts;
  SetText("txtFromTime3", "60");
  Click("cmdConvert3");
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0], kStartMessage);
  EXPECT_EQ(host.progressStarts, starts);
  EXPECT_FALSE(std::filesystem::exists(outPath));
}

// A host whose progress step tries to close the window mid-run, then cancels.
class ClosingHost : public test::FakeHost {
 public:
  bool ProgressStep(int done) override {
    if (steps.size() == 2) {
      gboolean handled = FALSE;
      g_signal_emit_by_name(Widget("frmVideoEdit3"), "delete-event", nullptr, &handled);
      Click("cmdClose3");
      stayedOpen = Visible("frmVideoEdit3");
    }
    return FakeHost::ProgressStep(done);
  }
  static void Click(const char* name) { gtk_button_clicked(GTK_BUTTON(Widget(name))); }
  bool stayedOpen = false;
};

TEST_F(VideoWindows, CloseIsRefusedWhileConvertingAndCancelLeavesAPlayableFile) {
  PrepareConvert(true, "cancel.avi", kMpeg4Entry, kColourAnaglyph);
  ClosingHost closing;  // replaces the fixture's host for this run
  closing.cancelAfter = 7;
  Tick("chkAudio3", true);
  Click("cmdConvert3");
  EXPECT_TRUE(closing.stayedOpen);
  ASSERT_EQ(closing.messages.size(), 2u);
  EXPECT_EQ(closing.messages[0], "Stop video processing before closing this window.");
  EXPECT_EQ(closing.messages[1], "Stop video processing before closing this window.");
  EXPECT_EQ(ConvertWindowJob().end, JobEnd::Cancelled);
  EXPECT_EQ(ConvertWindowJob().processing, 0);
  EXPECT_EQ(test::ProbeFrames(outPath), 7);
  EXPECT_EQ(test::ProbeStreams(outPath, "audio"), 1);
  // Idle again: Close closes.
  ClosingHost::Click("cmdClose3");
  EXPECT_FALSE(Visible("frmVideoEdit3"));
}

// "Windows Media File" and "DirectShow AVI" go through the AV writer
// library, whose " Compression" dialog asks for the codec.
TEST_F(VideoWindows, ConvertsThroughTheAvWriterWithItsCodecDialog) {
  struct Case {
    const char* file;
    int entry;
    int row;  // the list row chosen, or -1 for "Don't compress"
    const char* codec;
    long onset;  // where a reader without time stamps hears the tone
  } cases[] = {
      // Windows Media Audio decodes its first 2048-sample frame to nothing, as
      // FFmpeg's own WMA files do: read without time stamps the tone comes
      // one codec frame early.
      {"dialog.wmv", kWmvEntry, 1, "wmv1", 44100 - 2048},
      {"dialog.avi", kDirectShowAviEntry, -1, "rawvideo", 44100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    PrepareConvert(true, c.file, c.entry, kColourAnaglyph);
    Tick("chkAudio3", true);
    Tick("chkStop3", true);  // past the tone's start at frame 25
    SetText("txtStopAfter3", "30");
    host.avCodec = std::nullopt;  // as the program runs: the library's dialog asks
    test::DialogDriver dialog("dlgCompression204", [&c](GtkWidget* d) {
      EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(d)), " Video compression");
      if (c.row >= 0) {
        GtkTreeView* list = GTK_TREE_VIEW(test::FindNamed(d, "lstCodecs204"));
        GtkTreePath* path = gtk_tree_path_new_from_indices(c.row, -1);
        gtk_tree_selection_select_path(gtk_tree_view_get_selection(list), path);
        gtk_tree_path_free(path);
      }
      gtk_dialog_response(GTK_DIALOG(d), 8);
    });
    Click("cmdConvert3");
    host.avCodec = std::string();
    Tick("chkStop3", false);
    EXPECT_TRUE(dialog.Fired());
    EXPECT_TRUE(host.messages.empty()) << host.messages[0];
    EXPECT_EQ(test::ProbeFrames(outPath), 30);
    EXPECT_EQ(test::ProbeCodec(outPath, "v:0"), c.codec);
    EXPECT_EQ(test::ProbeStreams(outPath, "audio"), 1);
    // The tone starting at 1.00 s starts within a frame there.
    EXPECT_NEAR(test::FirstLoud(test::ReadSound(outPath, 44100), 3000), c.onset, 44100 / 25);
  }
}

// The real progress window: with "display frames" ticked the panes show the
// pair being converted. (A run that ends at the end of its source shows no
// message, so no modal box waits here.)
TEST_F(VideoWindows, TheProgressWindowShowsTheFramesWhenAsked) {
  PrepareConvert(false, "shown.avi", kLosslessEntry, kParallel);
  Tick("chkDisplayFrames2", true);
  SetHost(&TheGtkHost());
  Click("cmdConvert3");
  SetHost(&host);
  Tick("chkDisplayFrames2", false);
  EXPECT_EQ(ConvertWindowJob().end, JobEnd::Finished);
  EXPECT_EQ(ConvertWindowJob().framesWritten, 50);
  EXPECT_FALSE(Visible("frmProgress2"));
  EXPECT_STREQ(gtk_progress_bar_get_text(GTK_PROGRESS_BAR(Widget("prgProgress2"))), "100.00 %");
  // The panes hold the last pair: frame 49, left eye blue 196, right eye 198.
  EXPECT_NEAR(Px(Main().left, 10, 10, 2), 196, 3);
  EXPECT_NEAR(Px(Main().right, 10, 10, 2), 198, 3);
  EXPECT_EQ(Main().left.Width(), 64);
}

TEST_F(VideoWindows, JoinProposesTheMainWindowFramesAndUsesStartAndOffset) {
  const std::string left = test::EyeClip("join_left.avi", 30, "25", false, true);
  const std::string right = test::EyeClip("join_right.avi", 30, "25", true, false);
  ASSERT_FALSE(left.empty() || right.empty());
  Main().leftPosition = 7;
  Main().rightPosition = 4;
  ShowVideoWindow("frmVideoCombine5");
  EXPECT_EQ(Entry("txtFromTime5"), "7");
  EXPECT_EQ(Entry("txtDelay5"), "3");

  Answer(left);
  Click("cmdLeftInput5");
  Answer(right);
  Click("cmdRightInput5");
  EXPECT_EQ(gtk_label_get_text(GTK_LABEL(Widget("lblRightInput5"))), right);
  EXPECT_TRUE(Video().IsVideoOpen(VIDEO_LEFT) && Video().IsVideoOpen(VIDEO_RIGHT));
  const std::string out = test::TempDir() + "/joined.avi";
  Answer(out, kLosslessEntry);
  Click("cmd3DImage5");
  Select("cmbFormat5", kParallel);
  SetText("txtFromTime5", "3");
  SetText("txtDelay5", "2");
  Tick("chkAudio5", true);
  host.messages.clear();
  Click("cmdGo5");
  ASSERT_FALSE(host.messages.empty());
  EXPECT_EQ(host.messages.back(), "Done");
  // The left eye starts at 5, the right at 3; the left runs out after 25 pairs.
  std::vector<Image> frames = test::ReadFrames(out);
  ASSERT_EQ(frames.size(), 25u);
  for (int i : {0, 24}) {
    EXPECT_EQ(Px(frames[i], 10, 10, 2), 4 * (5 + i)) << i;
    EXPECT_EQ(Px(frames[i], 64 + 10, 10, 2), 4 * (3 + i)) << i;
    EXPECT_EQ(Px(frames[i], 64 + 10, 10, 0), 255 - 20) << i;
  }
  EXPECT_EQ(test::ProbeStreams(out, "audio"), 1);
  // The run used the open videos, which stay open after it and after closing.
  Click("cmdClose5");
  EXPECT_FALSE(Visible("frmVideoCombine5"));
  EXPECT_TRUE(Video().IsVideoOpen(VIDEO_LEFT));
}

TEST_F(VideoWindows, JoinClosesTheLeftVideoItOpenedWhenClosedUnused) {
  ShowVideoWindow("frmVideoCombine5");
  Answer(test::EyeClip("join_left.avi", 30, "25", false, true));
  Click("cmdLeftInput5");
  ASSERT_TRUE(Video().IsVideoOpen(VIDEO_LEFT));
  EXPECT_TRUE(gtk_widget_get_visible(Widget("boxSliders")));
  gboolean handled = FALSE;
  g_signal_emit_by_name(Widget("frmVideoCombine5"), "delete-event", nullptr, &handled);
  EXPECT_FALSE(Visible("frmVideoCombine5"));
  EXPECT_FALSE(Video().IsVideoOpen(VIDEO_LEFT));
  EXPECT_FALSE(gtk_widget_get_visible(Widget("boxSliders")));
}

TEST_F(VideoWindows, ConversionCommandPicksTheWindowForWhatIsOpen) {
  RunCommand("Convert 3D Video", "Convert 3D Video");
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].rfind("You must have either a valid 3D video", 0), 0u);
  Answer(test::EyeClip("join_left.avi", 30, "25", false, true));
  Click("tlbOpenVid1");
  Answer(test::EyeClip("join_right.avi", 30, "25", true, false));
  Click("tlbOpenVid2");
  RunCommand("Convert 3D Video", "Convert 3D Video");
  EXPECT_TRUE(Visible("frmVideoCombine5"));
  EXPECT_FALSE(Visible("frmVideoEdit3"));
}

}  // namespace
}  // namespace vist
