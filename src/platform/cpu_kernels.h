// CPU-specific kernels: one table per kernel family, in the manner of
// FFmpeg's checkasm. A table lists the plain reference form first, then the
// faster forms, each with the instruction-set extensions it needs, slowest
// to fastest. The program runs the last form the CPU supports, picked once,
// on first use. The kernel harness (tests/kernels) runs every form the CPU
// supports against the reference byte for byte; the benchmarks time each.
//
// A family is defined where its kernels live:
//
//   constexpr cpu::Form<SadFn> kSadTable[] = {{"plain", 0, SadPlain}, {"avx2", cpu::kAvx2, SadAvx2}};
//   constinit const cpu::Family<SadFn> kSadForms("depth.sad", kSadTable);
//   [[maybe_unused]] const bool kSadListed = cpu::List(kSadForms);
//
// and called as kSadForms(a, b, n) (a function-pointer family) or through
// kSadForms.Get() (a family whose forms are records).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Forms that need x86 extensions are compiled where the compiler targets
// x86-64 (whose base set has SSE2); elsewhere the tables hold portable forms.
#if defined(__x86_64__)
#define VIST_CPU_X86 1
#endif

namespace vist::cpu {

// Extensions beyond the x86-64 base set (which has SSE2) that a form may need.
enum Feature : uint32_t {
  kAvx2 = 1u << 0,
  kBmi2 = 1u << 1,
  kAvx512f = 1u << 2,
  kAvx512bw = 1u << 3,
  kAvx512dq = 1u << 4,
  kAvx512vl = 1u << 5,
  kAvx512vbmi = 1u << 6,  // byte permutes across the register
};
using Features = uint32_t;
inline constexpr Features kAvx512 = kAvx512f | kAvx512bw | kAvx512dq | kAvx512vl;

// What this CPU and its operating system support, detected once.
Features Detected();
// Every feature of needs is supported (a form that needs nothing always is).
inline bool Supports(Features needs) { return (Detected() & needs) == needs; }
// "avx2+bmi2", "-" for none: for messages and benchmark names.
std::string FeatureNames(Features f);

template <typename Impl>
struct Form {
  const char* name;
  Features needs;
  Impl impl;
};

// The part of a family that does not depend on its kernels' signature: what
// the harness and the benchmarks iterate over.
class FamilyBase {
 public:
  const char* Name() const { return name_; }
  virtual int Count() const = 0;
  virtual const char* FormName(int i) const = 0;
  virtual Features FormNeeds(int i) const = 0;

  // The index of the form the program runs: the last one the CPU supports.
  int Chosen() const {
    int i = chosen_.load(std::memory_order_relaxed);
    if (i < 0) i = PickOnce();
    return i;
  }
  // Indices of the forms this CPU can run, the reference (0) first.
  std::vector<int> Runnable() const;
  // The index of the form of that name, -1 if none.
  int Find(std::string_view form) const;

  // While alive, the whole program runs the given (runnable) form of the
  // family: for tests and benchmarks that compare or time whole operations
  // form by form. Not for use while other threads run the family's kernels.
  class Force {
   public:
    Force(const FamilyBase& family, int form);
    ~Force();
    Force(const Force&) = delete;
    Force& operator=(const Force&) = delete;

   private:
    const FamilyBase& family_;
    int previous_;
  };

 protected:
  constexpr explicit FamilyBase(const char* name) : name_(name) {}
  ~FamilyBase() = default;

 private:
  int PickOnce() const;

  const char* name_;
  mutable std::atomic<int> chosen_{-1};
};

template <typename Impl>
class Family final : public FamilyBase {
 public:
  template <std::size_t N>
  constexpr Family(const char* name, const Form<Impl> (&forms)[N])
      : FamilyBase(name), forms_(forms), count_(static_cast<int>(N)) {}

  int Count() const override { return count_; }
  const char* FormName(int i) const override { return forms_[i].name; }
  Features FormNeeds(int i) const override { return forms_[i].needs; }

  const Form<Impl>& operator[](int i) const { return forms_[i]; }
  const Form<Impl>& Reference() const { return forms_[0]; }
  // The chosen form's kernel.
  const Impl& Get() const { return forms_[Chosen()].impl; }
  // Calls the chosen form (families of plain function pointers).
  template <typename... Args>
  decltype(auto) operator()(Args&&... args) const {
    return forms_[Chosen()].impl(std::forward<Args>(args)...);
  }

 private:
  const Form<Impl>* forms_;
  int count_;
};

// Enters a family in the list the harness checks; returns true, for use as
// the initialiser of a variable beside the family's definition.
bool List(const FamilyBase& family);
// Every family listed so far, in no particular order.
std::vector<const FamilyBase*> Families();
// The listed family of that name, nullptr if none.
const FamilyBase* FindFamily(std::string_view name);

}  // namespace vist::cpu
