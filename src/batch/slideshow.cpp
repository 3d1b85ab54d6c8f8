#include "batch/slideshow.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "display/dispatcher.h"
#include "image/image.h"
#include "image/imagefile.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/safe_file.h"
#include "platform/uihost.h"
#include "stereo/stereo.h"
#include "workflows/filter_dispatch.h"

namespace vist {

namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutText(std::vector<uint8_t>& out, const std::string& s) {
  PutU32(out, static_cast<uint32_t>(s.size()));
  out.insert(out.end(), s.begin(), s.end());
}

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

bool GetU32(FILE* f, uint32_t& v) {
  uint8_t b[4];
  if (std::fread(b, 1, 4, f) != 4) return false;
  v = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
      static_cast<uint32_t>(b[3]) << 24;
  return true;
}

// A length-prefixed text of 1 to 1000 bytes; false ends the reading.
bool GetText(FILE* f, std::string& s) {
  uint32_t length = 0;
  if (!GetU32(f, length) || length < 1 || length > kSlideTextMax) return false;
  s.assign(length, '\0');
  return std::fread(s.data(), 1, length, f) == length;
}

}  // namespace

std::vector<uint8_t> SlideshowBytes(const std::vector<SlideRow>& rows) {
  std::vector<uint8_t> out;
  for (const SlideRow& r : rows) {
    PutText(out, r.path);
    PutText(out, r.formatName);
    PutU32(out, static_cast<uint32_t>(r.format));
  }
  PutU32(out, 0xFFFFFFFFu);
  return out;
}

Status WriteSlideshowFile(const std::string& path, const std::vector<SlideRow>& rows) {
  // A record the reader would stop at would silently cut the show short
  // when it is loaded again.
  for (const SlideRow& r : rows)
    for (const std::string* text : {&r.path, &r.formatName})
      if (text->empty() || text->size() > kSlideTextMax)
        return Status::Error("Unable to save " + path + ": the entry " + r.path +
                             " has a name a slideshow file cannot hold (1 to 1000 bytes).");
  const std::vector<uint8_t> bytes = SlideshowBytes(rows);
  return ReplaceFileWithBytes(path, bytes.data(), bytes.size());
}

Status ReadSlideshowFile(const std::string& path, std::vector<SlideRow>& rows) {
  std::unique_ptr<FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
  if (!f) return Status::Error("Unable to open file.");
  for (;;) {
    SlideRow row;
    uint32_t format = 0;
    if (!GetText(f.get(), row.path) || !GetText(f.get(), row.formatName) || !GetU32(f.get(), format)) break;
    row.format = static_cast<int32_t>(format);
    Log("Loaded image %s as %s [%ld]\n", row.path.c_str(), row.formatName.c_str(), static_cast<long>(row.format));
    rows.push_back(std::move(row));
  }
  return Status::Ok();
}

SlideshowOutcome RunSlideshow(DisplayDispatcher& display, const std::vector<SlideRow>& rows,
                              const FilterList& filters, ParamPool& pool, FilterRunState& running,
                              const SlideshowRun& run) {
  SlideshowOutcome outcome;
  const int id = run.displayId;
  const int count = static_cast<int>(rows.size());
  Log("Number of Images %ld\n", static_cast<long>(count));
  // Full-screen displays (and the layouts, shown in a full-screen window)
  // stay open for the whole run; a windowed type opens a window per picture.
  const bool keepOpen = DisplaySettingsOf(id).fullScreen;
  bool swap = false;
  // The event the previous picture ended with. Before the first picture
  // there is none: a first picture that cannot be read moves on to the next.
  int event = kEventLeftButton;
  int row = 0;
  bool ended = count == 0;
  while (!ended) {
    const SlideRow& r = rows[static_cast<size_t>(row)];
    Log("Input: %s. Format: %ld\n", r.path.c_str(), static_cast<long>(r.format));
    Image loaded, left, right;
    bool shown = LoadImage(r.path, loaded).ok();
    if (shown) shown = Decode3DImage(loaded, left, right, r.format, false).ok();
    loaded.Release();
    if (shown) {
      ApplyFilterList(filters, pool, running, left, right, false, 0, 0);
      if (swap) std::swap(left, right);
      DisplayRequest request;
      request.left = &left;
      request.right = &right;
      request.fitMode = kFitScale;
      event = ShowOnDisplay(display, request, id);
      ++outcome.shown;
      outcome.rows.push_back(row);
      SleepMs(run.pollMs);
      while (event == kEventNone) {
        event = DisplayQuery(display, id);
        if (event == kEventNone) SleepMs(run.pollMs);
      }
      if (!keepOpen) CloseDisplay(display, id);
    } else {
      Host().ShowMessage("Unable to open file.");
    }
    switch (event) {
      case kEventLeftButton:
      case kEventRightArrow:
        if (++row >= count) ended = true;
        break;
      case kEventMiddleButton:
        Log("Ending slideshow on user request (middle button).\n");
        ended = true;
        break;
      case kEventRightButton:
      case kEventLeftArrow:
        Log("Going backwards.\n");
        if (row > 0) {
          --row;
        } else if (!shown) {
          // Back from the first picture onto itself while it cannot be read
          // would ask the viewer about the same file for ever: go on instead,
          // and keep going on past further unreadable ones.
          event = kEventLeftButton;
          if (++row >= count) ended = true;
        }
        break;
      case kEventSKey:
        swap = !swap;
        if (!shown) ended = true;
        break;
      case kEventEscape:
        Log("Ending slideshow on user request (escape).\n");
        ended = true;
        break;
      default:  // no display, or showing failed
        ended = true;
        break;
    }
    if (ended) outcome.lastEvent = row >= count ? kEventNone : event;
  }
  if (keepOpen) CloseDisplay(display, id);
  return outcome;
}

}  // namespace vist
