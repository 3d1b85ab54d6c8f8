// The filter list ("Filters To Apply"), the shared parameter ring and filter
// set files. The list is a plain container here; the filters window mirrors it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/status.h"

namespace vist {

class Image;

// P0..P5 of one entry. Flags are 1.0 / 0.0; counts are truncated where used.
struct FilterParams {
  std::array<float, 6> p{};
  float& operator[](int i) { return p[i]; }
  float operator[](int i) const { return p[i]; }
};

// 1001 parameter records handed out round the ring. Slots are never freed: after
// 1001 further requests a slot is handed out again.
class ParamPool {
 public:
  static constexpr int kSlots = 1001;
  // The next slot to hand out.
  int Cursor() const { return cursor_; }
  // Moves the cursor on (wrapping after slot 1000).
  void Advance() { cursor_ = (cursor_ + 1) % kSlots; }
  // Hands out the cursor's slot and advances.
  int Take() {
    int s = cursor_;
    Advance();
    return s;
  }
  // A slot outside 0..1000 (only possible through a corrupted entry) reads as
  // zeros and its writes go nowhere, instead of outside the ring.
  FilterParams& At(int slot);
  const FilterParams& At(int slot) const;
  // Back to the start-of-run state (tests).
  void Reset();

 private:
  std::array<FilterParams, kSlots> slots_{};
  FilterParams scratch_{};
  int cursor_ = 0;
};

struct FilterEntry {
  std::string name;
  int32_t id = 0;
  int32_t slot = 0;
  int32_t start = 0;  // first video frame it applies to
  int32_t end = -1;   // frame it stops at (exclusive); -1: to the last frame
};

// The ordered queue of entries. Observers (the filters window) are told after
// every change so that they can mirror it.
class FilterList {
 public:
  const std::vector<FilterEntry>& Entries() const { return entries_; }
  int Size() const { return static_cast<int>(entries_.size()); }
  bool Empty() const { return entries_.empty(); }

  void Append(FilterEntry e);
  bool Remove(int index);
  // Exchange with the neighbour; false when there is none.
  bool MoveUp(int index);
  bool MoveDown(int index);
  void Clear();
  bool SetStart(int index, int32_t frame);
  bool SetEnd(int index, int32_t frame);

  using Observer = std::function<void()>;
  // Returns a token for RemoveObserver.
  int AddObserver(Observer o);
  void RemoveObserver(int token);

 private:
  void Changed();
  std::vector<FilterEntry> entries_;
  std::vector<std::pair<int, Observer>> observers_;
  int nextToken_ = 1;
};

// Appends (name, ID, slot) with frames 0..-1 and logs "Adding filter: %s - %d".
void AddFilterEntry(FilterList& list, const std::string& name, int id, int slot);

// Filter set files (".flt"). Load empties the list first, then takes a pool
// slot per entry only when the whole set is sound: an empty or damaged file
// (a record cut short, a name length that is neither a length nor the end
// mark, no end mark) or a folder is refused with what is wrong, and nothing
// of it is applied. A set of one record with neither frames nor end mark
// (the older form) is taken for the whole clip. Save writes the list with its
// parameters; the caller tells the person the outcome.
Status LoadFilterSet(const std::string& path, FilterList& list, ParamPool& pool);
Status SaveFilterSet(const std::string& path, const FilterList& list, const ParamPool& pool);

// The values a function runs with, the same on every road: the prompts, the
// command line, filter set files and the replay of the list (filterProcess).
// P[given..] not yet given take the row's defaults (`left`, the left pane,
// gives the size defaults), then the row's correction applies.
constexpr int kAllParamsGiven = 6;
struct ParamResolution {
  std::vector<std::string> changes;  // each value filled in or corrected, in words
  std::string refusal;               // why the function cannot use the values; empty: it can
};
ParamResolution ResolveFilterParams(int id, FilterParams& p, int given = kAllParamsGiven,
                                    const Image* left = nullptr);

// Where the parameters of a request come from: the input box and the two
// dialogs in the GUI, a test double elsewhere.
class ParamAsker {
 public:
  virtual ~ParamAsker() = default;
  // One value: true for OK (text holds the answer), false for Cancel.
  virtual bool AskValue(const std::string& prompt, const std::string& initial, std::string& text) = 0;
  // The channel dialog: P0 red left, P1 red right, P2 green left, P3 green
  // right, P4 blue left, P5 blue right.
  virtual void AskChannels(FilterParams& flags) = 0;
  // The levels dialog: minimum, maximum (whole numbers) and gamma.
  virtual void AskLevels(float& minimum, float& maximum, float& gamma) = 0;
};
// The installed asker (not owned); null restores one that refuses everything.
void SetParamAsker(ParamAsker* asker);
ParamAsker& Asker();

struct GatherResult {
  bool accepted = false;
  int slot = 0;
};
// Asks for an entry's parameters into the pool's cursor slot; only an
// accepted request advances the cursor. `left` is the left pane (prompts for
// a size start from its size).
GatherResult GatherFilterParams(int id, ParamPool& pool, const Image& left);

}  // namespace vist
