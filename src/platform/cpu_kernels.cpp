/*
 * Finds out which instruction sets the machine offers, picks a form for each kernel family and
 * keeps the list of families. A family starts with chosen_ at -1; the first call through Chosen()
 * lands in PickOnce(), which stores an index that later calls simply load. Force overrides that
 * index for a while.
 */
#include "platform/cpu_kernels.h"

#include <mutex>

namespace vist::cpu {

namespace {

Features Detect() {
  Features f = 0;
#ifdef VIST_CPU_X86
  // (These also ask whether the operating system saves the wider registers.)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) f |= kAvx2;
  if (__builtin_cpu_supports("bmi2")) f |= kBmi2;
  if (__builtin_cpu_supports("avx512f")) f |= kAvx512f;
  if (__builtin_cpu_supports("avx512bw")) f |= kAvx512bw;
  if (__builtin_cpu_supports("avx512dq")) f |= kAvx512dq;
  if (__builtin_cpu_supports("avx512vl")) f |= kAvx512vl;
  if (__builtin_cpu_supports("avx512vbmi")) f |= kAvx512vbmi;
#endif
  return f;
}

struct Listing {
  std::mutex lock;
  std::vector<const FamilyBase*> families;
};

// Built on first use, because List() runs from the initialisers of variables in other source
// files, whose order across files is not defined.
Listing& TheListing() {
  static Listing l;
  return l;
}

}  // namespace

Features Detected() {
  static const Features f = Detect();
  return f;
}

std::string FeatureNames(Features f) {
  static const struct {
    Feature bit;
    const char* name;
  } kNames[] = {{kAvx2, "avx2"},         {kBmi2, "bmi2"},         {kAvx512f, "avx512f"},
                {kAvx512bw, "avx512bw"}, {kAvx512dq, "avx512dq"}, {kAvx512vl, "avx512vl"},
                {kAvx512vbmi, "avx512vbmi"}};
  std::string s;
  for (const auto& n : kNames)
    if (f & n.bit) s += (s.empty() ? "" : "+") + std::string(n.name);
  return s.empty() ? "-" : s;
}

int FamilyBase::PickOnce() const {
  int best = 0;
  for (int i = 1; i < Count(); ++i)
    if (Supports(FormNeeds(i))) best = i;
  // Threads that race here pick the same form; a form forced meanwhile wins.
  int expected = -1;
  // On failure the exchange puts the value already stored into expected, so that one is returned.
  // Relaxed order is enough: the index publishes no other data.
  if (chosen_.compare_exchange_strong(expected, best, std::memory_order_relaxed)) return best;
  return expected;
}

std::vector<int> FamilyBase::Runnable() const {
  std::vector<int> forms;
  for (int i = 0; i < Count(); ++i)
    if (Supports(FormNeeds(i))) forms.push_back(i);
  return forms;
}

int FamilyBase::Find(std::string_view form) const {
  for (int i = 0; i < Count(); ++i)
    if (form == FormName(i)) return i;
  return -1;
}

// Asking for Chosen() first settles the pick, so previous_ is a real index and not -1. Nested
// overrides must end in reverse order to restore correctly.
FamilyBase::Force::Force(const FamilyBase& family, int form) : family_(family), previous_(family.Chosen()) {
  family_.chosen_.store(form, std::memory_order_relaxed);
}

FamilyBase::Force::~Force() { family_.chosen_.store(previous_, std::memory_order_relaxed); }

bool List(const FamilyBase& family) {
  Listing& l = TheListing();
  std::lock_guard<std::mutex> hold(l.lock);
  l.families.push_back(&family);
  return true;
}

std::vector<const FamilyBase*> Families() {
  Listing& l = TheListing();
  std::lock_guard<std::mutex> hold(l.lock);
  // Returns a copy, so callers iterate without holding the lock.
  return l.families;
}

const FamilyBase* FindFamily(std::string_view name) {
  for (const FamilyBase* f : Families())
    if (name == f->Name()) return f;
  return nullptr;
}

}  // namespace vist::cpu
