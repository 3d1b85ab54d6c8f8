#include "processing/filter_list.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <vector>

#include <sys/stat.h>

#include "image/image.h"
#include "platform/log.h"
#include "platform/numbers.h"
#include "platform/safe_file.h"
#include "platform/uihost.h"
#include "processing/filter_catalogue.h"

namespace vist {

// --- parameter ring -------------------------------------------------------------

FilterParams& ParamPool::At(int slot) {
  // A bad slot yields the scratch set, zeroed on each such call so that values written through an
  // earlier bad reference do not show up in a later one.
  if (slot < 0 || slot >= kSlots) {
    Log("Invalid parameter slot %d.\n", slot);
    scratch_ = FilterParams{};
    return scratch_;
  }
  return slots_[slot];
}

const FilterParams& ParamPool::At(int slot) const {
  // Shared by all bad lookups; it is const, so a caller holding the reference cannot alter what
  // the next one reads.
  static const FilterParams kZeros{};
  if (slot < 0 || slot >= kSlots) {
    Log("Invalid parameter slot %d.\n", slot);
    return kZeros;
  }
  return slots_[slot];
}

void ParamPool::Reset() {
  slots_ = {};
  cursor_ = 0;
}

// --- the list --------------------------------------------------------------------

void FilterList::Append(FilterEntry e) {
  entries_.push_back(std::move(e));
  Changed();
}

// Like the other index methods, returns false for an index outside the list and then notifies
// nobody. The parameter slot of the removed entry is left as it is.
bool FilterList::Remove(int index) {
  if (index < 0 || index >= Size()) return false;
  entries_.erase(entries_.begin() + index);
  Changed();
  return true;
}

bool FilterList::MoveUp(int index) {
  // Index 0 is refused because it has no entry above it to swap with.
  if (index < 1 || index >= Size()) return false;
  std::swap(entries_[index - 1], entries_[index]);
  Changed();
  return true;
}

bool FilterList::MoveDown(int index) {
  if (index < 0 || index + 1 >= Size()) return false;
  std::swap(entries_[index], entries_[index + 1]);
  Changed();
  return true;
}

void FilterList::Clear() {
  entries_.clear();
  Changed();
}

// Stores the frame as given, without comparing it with the entry's end.
bool FilterList::SetStart(int index, int32_t frame) {
  if (index < 0 || index >= Size()) return false;
  entries_[index].start = frame;
  Changed();
  return true;
}

bool FilterList::SetEnd(int index, int32_t frame) {
  if (index < 0 || index >= Size()) return false;
  entries_[index].end = frame;
  Changed();
  return true;
}

int FilterList::AddObserver(Observer o) {
  // The token, not the position, identifies an observer, so it stays valid when others are
  // removed.
  observers_.emplace_back(nextToken_, std::move(o));
  return nextToken_++;
}

void FilterList::RemoveObserver(int token) {
  std::erase_if(observers_, [token](const auto& p) { return p.first == token; });
}

void FilterList::Changed() {
  // An observer may remove itself while being told: walk a copy.
  auto copy = observers_;
  // Runs after the list has been altered, so observers see the new state. Because the walk is over
  // a copy, an observer removed by another one during this round is still called once more.
  for (auto& [token, o] : copy) o();
}

void AddFilterEntry(FilterList& list, const std::string& name, int id, int slot) {
  Log("Adding filter: %s - %d\n", name.c_str(), id);
  // Start 0 and end -1 stand for the whole clip, the same pair the loader gives to records without
  // frames.
  list.Append(FilterEntry{name, id, slot, 0, -1});
}

// --- filter set files --------------------------------------------------------------

namespace {

// Limit in bytes, shared by both directions: the writer cuts names to it, since the reader refuses
// a longer length as damage.
constexpr int32_t kMaxNameLength = 1000;

struct FileCloser {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<FILE, FileCloser>;

bool ReadI32(FILE* f, int32_t& v) { return std::fread(&v, sizeof v, 1, f) == 1; }
bool WriteI32(FILE* f, int32_t v) { return std::fwrite(&v, sizeof v, 1, f) == 1; }

// Fields are copied to the file as raw memory, so their widths are part of the format, and the
// byte order is that of the machine.
static_assert(sizeof(float) == 4 && sizeof(int32_t) == 4, "filter set fields are 32 bits");

}  // namespace

// Each record is name length, name bytes, ID, six floats, start and end; a length of -1 closes the
// set. One entry named "Crop" takes 4 + 4 + 4 + 24 + 4 + 4 = 44 bytes, and the end mark makes the
// file 48.
Status SaveFilterSet(const std::string& path, const FilterList& list, const ParamPool& pool) {
  Log("Saving filter set: %s\n", path.c_str());
  const Status saved = ReplaceFile(path, [&](const std::string& temporary) {
    File f(std::fopen(temporary.c_str(), "wb"));
    if (f == nullptr) return false;
    bool ok = true;
    for (const FilterEntry& e : list.Entries()) {
      const FilterParams& p = pool.At(e.slot);
      // A name of length 0 would read back as the end of the set and lose the
      // entries after it: such an entry is saved under "?".
      const std::string name = e.name.empty() ? "?" : e.name.substr(0, kMaxNameLength);
      const int32_t len = static_cast<int32_t>(name.size());
      // Once a write has failed, ok short-circuits the writes of all later records.
      ok = ok && WriteI32(f.get(), len) && std::fwrite(name.data(), 1, len, f.get()) == static_cast<size_t>(len) &&
           WriteI32(f.get(), e.id) && std::fwrite(p.p.data(), sizeof(float), 6, f.get()) == 6 &&
           WriteI32(f.get(), e.start) && WriteI32(f.get(), e.end);
    }
    ok = ok && WriteI32(f.get(), -1);
    // Closing the file can overwrite errno, so the value is kept here and put back if a write had
    // failed.
    const int writeError = errno;
    // A full disk shows only when the buffered bytes are flushed.
    const bool closed = std::fclose(f.release()) == 0;
    if (!ok) errno = writeError;
    return ok && closed;
  });
  if (!saved) return Status::Error("cannot write " + path + ": " + saved.reason());
  return Status::Ok();
}

// The list is emptied before the file is opened, so after any error it stays empty rather than
// keeping its former entries.
Status LoadFilterSet(const std::string& path, FilterList& list, ParamPool& pool) {
  list.Clear();
  Log("Loading filter set: %s\n", path.c_str());
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) {
    Log("Unable to open filter file.\n");
    return Status::Error("cannot open " + path + ": " + std::strerror(errno));
  }
  struct stat info;
  // On some systems fopen succeeds on a folder and only reading fails, so this is tested
  // separately to give a clear message.
  if (fstat(fileno(f.get()), &info) == 0 && S_ISDIR(info.st_mode)) {
    Log("Unable to open filter file.\n");
    return Status::Error(path + " is a folder, not a filter set");
  }
  // Every record is read before any is taken: a damaged set is refused
  // whole rather than half applied.
  struct Record {
    FilterEntry entry;
    FilterParams params;
  };
  std::vector<Record> records;
  const auto damaged = [&](const std::string& what) {
    Log("Unable to open filter file.\n");
    return Status::Error("damaged filter set " + path + ": " + what);
  };
  // Counts from 1 and names the record being read, which is not yet in the vector.
  const auto recordName = [&] { return "record " + std::to_string(records.size() + 1); };
  for (;;) {
    int32_t len = 0;
    if (!ReadI32(f.get(), len)) {
      if (std::ferror(f.get())) {
        const int error = errno;
        Log("Unable to open filter file.\n");
        return Status::Error("cannot read " + path + ": " + std::strerror(error));
      }
      if (records.empty() && std::ftell(f.get()) == 0) return damaged("the file is empty");
      return damaged("it ends without its end mark (records after " + recordName() + " may be lost)");
    }
    // Reading stops here, so bytes after the end mark are ignored.
    if (len == -1) break;  // the terminator
    if (len < 1 || len > kMaxNameLength)
      return damaged(recordName() + " gives a name length of " + std::to_string(len) + " (1 to " +
                     std::to_string(kMaxNameLength) + " allowed)");
    Record r;
    r.entry.name.assign(static_cast<size_t>(len), '\0');
    if (std::fread(r.entry.name.data(), 1, r.entry.name.size(), f.get()) != r.entry.name.size() ||
        !ReadI32(f.get(), r.entry.id) || std::fread(r.params.p.data(), sizeof(float), 6, f.get()) != 6)
      return damaged(recordName() + " is cut short");
    r.entry.start = 0;
    r.entry.end = -1;
    // Read byte by byte to tell nothing left (0) from a partial field (1 to 3), which is damage.
    // An older set with the name "Crop" ends after 36 bytes and gives 0 here.
    const size_t startBytes = std::fread(&r.entry.start, 1, sizeof r.entry.start, f.get());
    if (startBytes == 0 && std::feof(f.get()) && records.empty()) {
      // A set of one record that ends with its parameters, with neither
      // frames nor end mark, is the older form: the whole clip.
      r.entry.start = 0;
      records.push_back(std::move(r));
      break;
    }
    if (startBytes != sizeof r.entry.start) return damaged(recordName() + " is cut short");
    if (!ReadI32(f.get(), r.entry.end)) return damaged(recordName() + " is cut short");
    records.push_back(std::move(r));
  }
  for (Record& r : records) {
    // A set written by hand or by an older program may hold values that the
    // prompts would have corrected; the list shows what will run.
    (void)ResolveFilterParams(r.entry.id, r.params);
    r.entry.slot = pool.Take();
    pool.At(r.entry.slot) = r.params;
    Log("Loaded filter %s [%ld] - %ld (%f, %f). Valid %ld to %ld.\n", r.entry.name.c_str(),
        static_cast<long>(r.entry.id), static_cast<long>(r.entry.slot), r.params[0], r.params[1],
        static_cast<long>(r.entry.start), static_cast<long>(r.entry.end));
    list.Append(r.entry);
  }
  return Status::Ok();
}

// --- the values a function runs with -------------------------------------------------

namespace {

// Sets P[i] to `to` and says so when that changes it.
void Change(FilterParams& p, int i, float to, ParamResolution& r) {
  // An unchanged value adds no message, so callers can pass the clamped result without testing
  // first.
  if (p[i] == to) return;
  r.changes.push_back("P" + std::to_string(i) + " " + FormatNumber(p[i]) + " becomes " + FormatNumber(to));
  p[i] = to;
}

void Correct(ParamCorrection c, FilterParams& p, ParamResolution& r) {
  switch (c) {
    case ParamCorrection::Render3D:
      // Only an exact 0 is replaced; a small or negative magnitude passes through.
      if (p[0] == 0) Change(p, 0, 1.0f, r);
      if (p[1] == 0) Change(p, 1, 255, r);
      break;
    case ParamCorrection::AtLeastOne:
      Change(p, 0, std::max(p[0], 1.0f), r);
      Change(p, 1, std::max(p[1], 1.0f), r);
      break;
    case ParamCorrection::SearchRegion:
      Change(p, 0, std::clamp(p[0], 1.0f, 3.0f), r);
      break;
    case ParamCorrection::Levels:
      // The bounds are whole numbers, so rounding down after the clamp cannot leave the range: 300
      // becomes 255 and 127.9 becomes 127. P2 is clamped but keeps its fraction.
      Change(p, 0, std::floor(std::clamp(p[0], 0.0f, 255.0f)), r);
      Change(p, 1, std::floor(std::clamp(p[1], 0.0f, 255.0f)), r);
      Change(p, 2, std::clamp(p[2], 0.1f, 5.0f), r);
      break;
    case ParamCorrection::NeedsSize:
      // A refusal leaves the parameters untouched and only sets the reason, so the caller must
      // look at it before running the function.
      if (p[0] < 1 || p[1] < 1)
        r.refusal = "a width and a height of at least 1 pixel are needed, not " + FormatNumber(p[0]) + " x " +
                    FormatNumber(p[1]);
      break;
    case ParamCorrection::NeedsPercent:
      if (p[0] <= 0) r.refusal = "a percentage above 0 is needed, not " + FormatNumber(p[0]);
      break;
    case ParamCorrection::None:
      break;
  }
}

}  // namespace

// `given` is the number of leading values supplied. With given = 1, P0 is kept while P1 and P2
// take their defaults; a default of 0 is skipped, leaving what the slot already holds. Corrections
// come last and so cover the defaults too. An unknown ID changes nothing.
ParamResolution ResolveFilterParams(int id, FilterParams& p, int given, const Image* left) {
  ParamResolution r;
  const FilterInfo* f = FilterById(id);
  if (f == nullptr) return r;
  const std::array<float, 3> defaults = FilterDefaults(id, left);
  for (int i = std::max(given, 0); i < 3; ++i)
    if (defaults[i] != 0) {
      p[i] = defaults[i];
      r.changes.push_back("P" + std::to_string(i) + " not given: " + FormatNumber(defaults[i]));
    }
  Correct(f->correction, p, r);
  return r;
}

// --- parameter requests --------------------------------------------------------------

namespace {

// Without a face to ask, every request is refused.
class RefusingAsker : public ParamAsker {
 public:
  bool AskValue(const std::string&, const std::string&, std::string&) override { return false; }
  void AskChannels(FilterParams&) override {}
  void AskLevels(float&, float&, float&) override {}
};

RefusingAsker g_refusing;
ParamAsker* g_asker = nullptr;

}  // namespace

// The pointer is not owned and must outlive its use here; null brings back the refusing asker.
void SetParamAsker(ParamAsker* asker) { g_asker = asker; }
ParamAsker& Asker() { return g_asker ? *g_asker : g_refusing; }

GatherResult GatherFilterParams(int id, ParamPool& pool, const Image& left) {
  GatherResult r;
  r.slot = pool.Cursor();
  FilterParams& p = pool.At(r.slot);
  const FilterPromptSet prompts = FilterPrompts(id, left);
  r.accepted = true;
  double last = 0;  // the value of the last accepted prompt
  for (int i = 0; i < prompts.count; ++i) {
    // Every prompt is shown; only the answer to the last one decides. Text
    // that is no number is never taken as 0 (which a correction would then
    // quietly turn into a default): the person is told and asked again,
    // with what they typed left in the box to mend.
    std::string initial = prompts.initial[i];
    for (;;) {
      std::string text;
      r.accepted = Asker().AskValue(prompts.prompts[i], initial, text);
      if (!r.accepted || ParseNumber(text, last)) break;
      Host().ShowMessage(NotANumberText(text) + ". Please type a number such as 0.5 (a decimal point or comma).",
                         MessageKind::Error);
      initial = text;
    }
    p[i] = static_cast<float>(last);
  }
  if (const FilterInfo* f = FilterById(id)) {
    if (f->dialog == ParamDialog::Channels) {
      Asker().AskChannels(p);
    } else if (f->dialog == ParamDialog::Levels) {
      Asker().AskLevels(p[0], p[1], p[2]);
    }
  }
  (void)ResolveFilterParams(id, p, kAllParamsGiven, &left);
  if (r.accepted) pool.Advance();
  return r;
}

}  // namespace vist
