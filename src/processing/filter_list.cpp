#include "processing/filter_list.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <memory>

#include "image/image.h"
#include "platform/log.h"
#include "platform/safe_file.h"
#include "platform/uihost.h"
#include "processing/filter_catalogue.h"

namespace vist {

// --- parameter ring -------------------------------------------------------------

FilterParams& ParamPool::At(int slot) {
  if (slot < 0 || slot >= kSlots) {
    Log("Invalid parameter slot %d.\n", slot);
    scratch_ = FilterParams{};
    return scratch_;
  }
  return slots_[slot];
}

const FilterParams& ParamPool::At(int slot) const {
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

bool FilterList::Remove(int index) {
  if (index < 0 || index >= Size()) return false;
  entries_.erase(entries_.begin() + index);
  Changed();
  return true;
}

bool FilterList::MoveUp(int index) {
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
  observers_.emplace_back(nextToken_, std::move(o));
  return nextToken_++;
}

void FilterList::RemoveObserver(int token) {
  std::erase_if(observers_, [token](const auto& p) { return p.first == token; });
}

void FilterList::Changed() {
  // An observer may remove itself while being told: walk a copy.
  auto copy = observers_;
  for (auto& [token, o] : copy) o();
}

void AddFilterEntry(FilterList& list, const std::string& name, int id, int slot) {
  Log("Adding filter: %s - %d\n", name.c_str(), id);
  list.Append(FilterEntry{name, id, slot, 0, -1});
}

// --- filter set files --------------------------------------------------------------

namespace {

constexpr int32_t kMaxNameLength = 1000;

struct FileCloser {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<FILE, FileCloser>;

bool ReadI32(FILE* f, int32_t& v) { return std::fread(&v, sizeof v, 1, f) == 1; }
bool WriteI32(FILE* f, int32_t v) { return std::fwrite(&v, sizeof v, 1, f) == 1; }

static_assert(sizeof(float) == 4 && sizeof(int32_t) == 4, "filter set fields are 32 bits");

}  // namespace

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
      ok = ok && WriteI32(f.get(), len) && std::fwrite(name.data(), 1, len, f.get()) == static_cast<size_t>(len) &&
           WriteI32(f.get(), e.id) && std::fwrite(p.p.data(), sizeof(float), 6, f.get()) == 6 &&
           WriteI32(f.get(), e.start) && WriteI32(f.get(), e.end);
    }
    ok = ok && WriteI32(f.get(), -1);
    const int writeError = errno;
    // A full disk shows only when the buffered bytes are flushed.
    const bool closed = std::fclose(f.release()) == 0;
    if (!ok) errno = writeError;
    return ok && closed;
  });
  if (!saved) return Status::Error("cannot write " + path + ": " + saved.reason());
  return Status::Ok();
}

Status LoadFilterSet(const std::string& path, FilterList& list, ParamPool& pool) {
  list.Clear();
  Log("Loading filter set: %s\n", path.c_str());
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) {
    Log("Unable to open filter file.\n");
    return Status::Error("cannot open " + path + ": " + std::strerror(errno));
  }
  for (;;) {
    int32_t len = 0;
    // The terminator -1 (or any length outside 1..1000) ends the records.
    if (!ReadI32(f.get(), len) || len < 1 || len > kMaxNameLength) break;
    std::string name(static_cast<size_t>(len), '\0');
    int32_t id = 0;
    FilterParams params;
    // A record cut short before its parameters end is not taken.
    if (std::fread(name.data(), 1, name.size(), f.get()) != name.size() || !ReadI32(f.get(), id) ||
        std::fread(params.p.data(), sizeof(float), 6, f.get()) != 6)
      break;
    int32_t start = 0, end = -1;
    if (!ReadI32(f.get(), start)) {
      start = 0;
    } else if (!ReadI32(f.get(), end)) {
      end = -1;
    }
    const int slot = pool.Take();
    pool.At(slot) = params;
    Log("Loaded filter %s [%ld] - %ld (%f, %f). Valid %ld to %ld.\n", name.c_str(), static_cast<long>(id),
        static_cast<long>(slot), params[0], params[1], static_cast<long>(start), static_cast<long>(end));
    list.Append(FilterEntry{name, id, slot, start, end});
  }
  return Status::Ok();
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

void Correct(ParamCorrection c, FilterParams& p) {
  switch (c) {
    case ParamCorrection::Render3D:
      if (p[0] == 0) p[0] = 1.0f;
      if (p[1] == 0) p[1] = 255;
      break;
    case ParamCorrection::AtLeastOne:
      p[0] = std::max(p[0], 1.0f);
      p[1] = std::max(p[1], 1.0f);
      break;
    case ParamCorrection::SearchRegion:
      p[0] = std::clamp(p[0], 1.0f, 3.0f);
      break;
    case ParamCorrection::None:
      break;
  }
}

}  // namespace

void SetParamAsker(ParamAsker* asker) { g_asker = asker; }
ParamAsker& Asker() { return g_asker ? *g_asker : g_refusing; }

GatherResult GatherFilterParams(int id, ParamPool& pool, const Image& left) {
  GatherResult r;
  r.slot = pool.Cursor();
  FilterParams& p = pool.At(r.slot);
  const FilterPromptSet prompts = FilterPrompts(id, left);
  r.accepted = true;
  std::string last;  // the text the last accepted prompt returned
  for (int i = 0; i < prompts.count; ++i) {
    std::string text;
    // Every prompt is shown; only the answer to the last one decides.
    r.accepted = Asker().AskValue(prompts.prompts[i], prompts.initial[i], text);
    if (r.accepted) last = text;
    p[i] = static_cast<float>(std::strtod(last.c_str(), nullptr));
  }
  if (const FilterInfo* f = FilterById(id)) {
    if (f->dialog == ParamDialog::Channels) {
      Asker().AskChannels(p);
    } else if (f->dialog == ParamDialog::Levels) {
      Asker().AskLevels(p[0], p[1], p[2]);
    }
    Correct(f->correction, p);
  }
  if (r.accepted) pool.Advance();
  return r;
}

}  // namespace vist
