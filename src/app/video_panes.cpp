// The main window's video side: opening 2D and 3D videos and image lists
// into the panes, the two time sliders with their lock, and moving the panes
// through the frames with the filter list replayed on each new pair.
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>

#include "app/builder.h"
#include "app/chooser.h"
#include "app/dialogs.h"
#include "app/filters_window.h"
#include "app/gtkhost.h"
#include "app/main_state.h"
#include "app/player_window.h"
#include "app/mainwindow.h"
#include "app/menus.h"
#include "app/to3d_windows.h"
#include "app/video_windows.h"
#include "image/image.h"
#include "platform/log.h"
#include "platform/numbers.h"
#include "platform/uihost.h"
#include "processing/filter_list.h"
#include "stereo/stereo.h"
#include "video/frames.h"
#include "video/vidtools.h"
#include "video/vplayer.h"
#include "workflows/adjustments.h"
#include "workflows/filter_dispatch.h"

namespace vist {

namespace {

const char* SliderName(int which) { return which == 0 ? "sclTimeLeft" : "sclTimeRight"; }

bool ThreeD() { return Video().State().stereoVideoMode != 0; }

bool Locked() {
  GtkWidget* lock = Widget("chkLockLR");
  return lock != nullptr && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(lock));
}

// "Clear the filter list if the filters window exists": the list is made
// with its window (the first entry added creates it), so a list that has
// entries always has a window, and clearing an empty one changes nothing.
void ClearFilterList() { Filters().Clear(); }

void RestoreFromClean(int pane) {
  MainState& m = Main();
  const Image& clean = pane == 1 ? m.cleanLeft : m.cleanRight;
  if (!clean.IsEmpty()) UpdateMainImage(pane).CopyFrom(clean);
}

// The frame count the filters see for one slot (the list length in
// image-list mode, 0 for a closed slot).
long FrameCount(int32_t type) { return Video().IsVideoOpen(type) ? Video().GetVideoLength(type) : 0; }

// One slider moved by the person: its own pane follows, the other pane
// follows by the same number of frames when locked or is put back to its
// unfiltered frame, and the filters run once on the new pair.
void OnSlider(GtkRange* range, gpointer data) {
  const int which = GPOINTER_TO_INT(data);
  MainState& m = Main();
  double& position = which == 0 ? m.leftPosition : m.rightPosition;
  const double value = gtk_range_get_value(range);
  if (!m.sliderHandlersEnabled || value == position) return;
  const long delta = static_cast<long>(value - position);
  const int other = 1 - which;
  const double otherPosition = which == 0 ? m.rightPosition : m.leftPosition;
  auto moveOther = [&] {
    if (ThreeD()) return;
    if (Locked()) {
      GoToFrame(other, static_cast<long>(otherPosition) + delta);
      SetSliderValue(other);
    } else {
      RestoreFromClean(other + 1);
    }
  };
  if (which == 1) moveOther();  // the right slider moves the left pane first
  if (!GoToFrame(which, static_cast<long>(position) + delta)) SetSliderValue(which);
  if (which == 0) moveOther();
  ReapplyFilters();
}

void OnLock(GtkToggleButton* lock, gpointer) {
  if (!gtk_toggle_button_get_active(lock)) return;
  MainState& m = Main();
  m.sliderOffset = static_cast<int>(m.rightPosition - m.leftPosition);
}

// Both sliders back to the start of `count` frames, without their handlers.
void ResetSliders(long count) {
  MainState& m = Main();
  SetSliderRange(count, 1);
  SetSliderRange(count, 2);
  m.leftPosition = m.rightPosition = 0;
}

void VideoInfoText(std::string& out, const char* name, int32_t type) {
  char line[2400];
  if (!Video().IsVideoOpen(type) || Video().State().sequenceMode) {
    std::snprintf(line, sizeof line, "No video in %s panel.\n", name);
    out += line;
    return;
  }
  VPlayerProps p;
  const bool sound = Video().GetVideoAudio(type, &p);
  std::snprintf(line, sizeof line, "%s video: Frame Rate - %s, Frame Count - %ld, Codec - %s\n", name,
                FormatNumber(p.frameRate).c_str(), static_cast<long>(p.lengthFrames), p.videoCodec);
  out += line;
  if (sound)
    std::snprintf(line, sizeof line, "Sound: Sampling Rate - %s, Channels - %ld, Bits per Channel - %ld, Codec - %s\n",
                  FormatNumber(p.sampleRate).c_str(), static_cast<long>(p.channels),
                  static_cast<long>(p.bitsPerSample), p.audioCodec);
  else
    std::snprintf(line, sizeof line, "No Sound\n");
  out += line;
}

}  // namespace

bool AnyVideoShown() {
  return Video().IsVideoOpen(VIDEO_LEFT) || Video().IsVideoOpen(VIDEO_RIGHT) || Video().State().sequenceMode != 0;
}

void ShowSliders() {
  GtkWidget* box = Widget("boxSliders");
  GtkWidget* lock = Widget("chkLockLR");
  GtkWidget* right = Widget("sclTimeRight");
  const bool shown = AnyVideoShown();
  if (box) {
    if (shown) gtk_widget_show(box);
    else gtk_widget_hide(box);
  }
  if (right) {
    if (shown && ThreeD()) gtk_widget_hide(right);
    else gtk_widget_show(right);
  }
  if (lock) gtk_widget_set_sensitive(lock, shown && !ThreeD());
}

std::string VideoInfoText() {
  std::string text;
  if (!AnyVideoShown()) return text;
  if (ThreeD()) {
    VideoInfoText(text, "3D", VIDEO_3D);
  } else {
    VideoInfoText(text, "Left", VIDEO_LEFT);
    text += "\n";
    VideoInfoText(text, "Right", VIDEO_RIGHT);
  }
  return text;
}

void SetSliderRange(long count, int index) {
  if (index != 1 && index != 2) {
    Log("Invalid slider (SetSliderRange): %ld.\n", static_cast<long>(index));
    return;
  }
  MainState& m = Main();
  (index == 1 ? m.leftPosition : m.rightPosition) = 0;
  GtkWidget* s = Widget(SliderName(index - 1));
  if (s == nullptr) return;
  const bool enabled = m.sliderHandlersEnabled;
  m.sliderHandlersEnabled = false;
  // GTK refuses a range without length: one frame (or none) keeps 0 .. 1
  // and a slider that cannot be moved.
  const bool movable = count > 1;
  gtk_range_set_range(GTK_RANGE(s), 0, movable ? static_cast<double>(count - 1) : 1.0);
  gtk_range_set_value(GTK_RANGE(s), 0);
  gtk_widget_set_sensitive(s, movable);
  m.sliderHandlersEnabled = enabled;
}

void SetSliderValue(int which) {
  if (which != 0 && which != 1) {
    Log("Invalid slider option: %d\n", which);
    return;
  }
  MainState& m = Main();
  GtkWidget* s = Widget(SliderName(which));
  if (s == nullptr) return;
  m.sliderHandlersEnabled = false;
  gtk_range_set_value(GTK_RANGE(s), static_cast<double>(static_cast<long>(which == 0 ? m.leftPosition : m.rightPosition)));
  gtk_widget_queue_draw(s);
  PumpGtk(100);
  m.sliderHandlersEnabled = true;
}

bool GoToFrame(int which, long frame) {
  if (which != 0 && which != 1) {
    Log("Invalid slider option: %d\n", which);
    return false;
  }
  MainState& m = Main();
  const bool threeD = ThreeD();
  Image& target = which == 1 ? m.right : (threeD ? m.load : m.left);
  const int32_t type = which == 1 ? VIDEO_RIGHT : (threeD ? VIDEO_3D : VIDEO_LEFT);
  double& position = which == 0 ? m.leftPosition : m.rightPosition;
  const double old = position;
  position = static_cast<double>(frame);
  // Reading into a scratch picture keeps the pane as it was when the read fails.
  Image picture;
  bool ok;
  // An image list is always asked for the entry itself: its "next" counts
  // from the list's own index, which a refused step before the first entry
  // has moved off the position shown.
  if (Video().State().sequenceMode)
    ok = Video().SelectSequenceImage(static_cast<int32_t>(frame), &picture);
  else if (frame == static_cast<long>(old) + 1)
    ok = Video().Step(type, picture);
  else
    ok = Video().GoToFrame(type, static_cast<int32_t>(frame), picture);
  if (!ok) {
    // The slider and the stored position keep naming the frame shown.
    position = old;
    return false;
  }
  target = std::move(picture);
  if (threeD && which == 0) ok = Decode3DImage(m.load, m.left, m.right, Video().GetVideoStereoFormat(), false).ok();
  return ok;
}

bool StepBoth(int delta) {
  MainState& m = Main();
  bool ok = false;
  if (Video().IsVideoOpen(VIDEO_LEFT)) ok = GoToFrame(0, static_cast<long>(m.leftPosition) + delta);
  if (!ThreeD() && Video().IsVideoOpen(VIDEO_RIGHT)) ok = GoToFrame(1, static_cast<long>(m.rightPosition) + delta);
  ReapplyFilters();
  SetSliderValue(0);
  SetSliderValue(1);
  return ok;
}

void GoToFrameBoth(long frame) {
  MainState& m = Main();
  const long delta = frame - static_cast<long>(m.leftPosition);
  GoToFrame(0, static_cast<long>(m.leftPosition) + delta);
  // Locked or not, the right pane moves by the same number of frames as the
  // left, so the pair stays as far apart as the person set it.
  if (!ThreeD() && Video().IsVideoOpen(VIDEO_RIGHT)) GoToFrame(1, static_cast<long>(m.rightPosition) + delta);
  ReapplyFilters();
  SetSliderValue(0);
  SetSliderValue(1);
}

void ReapplyFilters() {
  MainState& m = Main();
  m.cleanLeft.CopyFrom(m.left);
  m.cleanRight.CopyFrom(m.right);
  long p, n;
  if (ThreeD()) {
    // One video feeds both panes; the right slider does not move.
    p = static_cast<long>(m.leftPosition);
    n = FrameCount(VIDEO_LEFT);
  } else {
    p = static_cast<long>(std::min(m.leftPosition, m.rightPosition));
    n = std::min(FrameCount(VIDEO_LEFT) + m.sliderOffset, FrameCount(VIDEO_RIGHT) - m.sliderOffset);
  }
  ApplyFilterList(m.session.filters, m.session.pool, m.session.running, m.left, m.right, true, p, n);
  RefreshPanes();
}

bool load2DVideo(const std::string& given, int index) {
  if (AdjustmentActive()) {
    Host().ShowMessage(kAdjustmentActive2D);
    return false;
  }
  if (index != 1 && index != 2) {
    Host().ShowMessage("An error occurred in load_2d_image. Invalid reference.");
    return false;
  }
  std::string path = given;
  if (path.empty() && !OpenFileDialog(path, false)) {
    RefreshPanes();
    return false;
  }
  if (ThreeD()) ResetPanes();
  Log("Loading file: %s\n", path.c_str());
  char err[kVideoErrorSize] = {};
  int32_t length = 0;
  Image first;
  // The slots keep their sound for the caller: the convert and join windows
  // copy it from the videos the main window opened, and stepping through
  // frames should not play it.
  const bool ok = Video().OpenVideoForProcessing(length, path.c_str(), first, index == 1 ? VIDEO_LEFT : VIDEO_RIGHT, err);
  if (ok) {
    UpdateMainImage(index) = std::move(first);
    ClearFilterList();
    SetSliderRange(length, index);
    UpdateImageFileName(index, path);
    BestFit(false);
  } else {
    Log("Unable to open file %s. load2DVideo.\n", path.c_str());
    Host().ShowMessage(err);
  }
  RefreshPanes();
  return ok;
}

bool OpenVideoWithPreview(int& format, const std::string& path, bool withPreview) {
  MainState& m = Main();
  Log("Loading file: %s\n", path.c_str());
  char err[kVideoErrorSize] = {};
  int32_t length = 0;
  if (!Video().OpenVideoForProcessing(length, path.c_str(), m.load, VIDEO_3D, err)) {
    Log("Unable to open file %s. OpenVideoWithPreview.\n", path.c_str());
    Host().ShowMessage(err);
    RefreshPanes();
    return false;
  }
  if (withPreview) {
    if (!RunFormatChooser(true, format)) {
      // A video whose layout nobody chose cannot feed the panes.
      Video().CloseAllVideos();
      RefreshPanes();
      return false;
    }
  } else if (!Decode3DImage(m.load, m.left, m.right, format, false)) {
    Log("Unable to decode video image with this format.\n");
  }
  UpdateImageFileName(3, path);
  Video().SetVideoStereoFormat(format);
  ResetSliders(length);
  BestFit(true);
  return true;
}

void Open3DVideo() {
  if (AdjustmentActive()) {
    Host().ShowMessage(kAdjustmentActive3D);
    return;
  }
  std::string path;
  if (!OpenFileDialog(path, false)) return;
  int format = 0;
  OpenVideoWithPreview(format, path, true);
  ClearFilterList();
}

void OpenMultiple3DImages() {
  if (AdjustmentActive()) {
    Host().ShowMessage(kAdjustmentActive3D);
    return;
  }
  std::vector<std::string> paths;
  if (!ChooseImages(paths) || paths.empty()) return;
  int format = 0;
  bool accepted = false;
  if (!OpenImageWithPreview(paths.front(), format, &accepted) || paths.size() < 2 || !accepted) return;
  int32_t count = 0;
  if (!Video().OpenImageSequence(paths, format, count)) return;
  Video().SetVideoStereoFormat(format);
  ClearFilterList();
  UpdateImageFileName(3, paths.front());
  ResetSliders(count);
  BestFit(true);
}

void ShowVideoConversion() {
  if (!Video().CheckStereoVideosOpen()) return;
  ShowVideoWindow(ThreeD() ? "frmVideoEdit3" : "frmVideoCombine5");
}

void WireVideoPanes() {
  Video().SetHooks({[] { ResetPanes(); }, [] { ClearFilterList(); },
                    [](const std::string& path) { UpdateImageFileName(3, path); }});
  SetFilterVideoQuery({[] { return Video().IsVideoOpen(VIDEO_LEFT); }, [] { return static_cast<long>(Main().leftPosition); }});
  if (GtkWidget* w = Widget("sclTimeLeft")) g_signal_connect(w, "value-changed", G_CALLBACK(OnSlider), GINT_TO_POINTER(0));
  if (GtkWidget* w = Widget("sclTimeRight"))
    g_signal_connect(w, "value-changed", G_CALLBACK(OnSlider), GINT_TO_POINTER(1));
  if (GtkWidget* w = Widget("chkLockLR")) g_signal_connect(w, "clicked", G_CALLBACK(OnLock), nullptr);
  SetCommand("Open 3D Video", Open3DVideo);
  SetCommand("Open Multiple 3D Images", OpenMultiple3DImages);
  SetCommand("Convert 3D Video", ShowVideoConversion);
  WireVideoWindows();
  WireTo3DWindows();
  WirePlayerWindow();
}

}  // namespace vist
