// A stand-in for libFuzzer's main, so every fuzz target also builds with the
// project's own compiler and runs in the test suite (under the sanitizers in
// the ASan tree): each seed file as it is, then a fixed number of mutations
// of it (bit flips, bytes set to edge values, 32-bit fields set to sizes no
// writer makes, cuts, repeated and inserted runs). The mutations come from a
// fixed random sequence, so a failure repeats; the inputs of a run that
// crashes are named on stderr before they are tried when
// VISTEREON_FUZZ_TRACE is set.
//
//   replay_<target> SEED_FOLDER [MUTATIONS_PER_SEED]
//
// The coverage-guided search is `make fuzz` (clang and libFuzzer).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using Bytes = std::vector<uint8_t>;

void Mutate(Bytes& b, std::mt19937& random) {
  auto pick = [&](size_t n) { return n == 0 ? size_t{0} : static_cast<size_t>(random() % n); };
  const int steps = 1 + static_cast<int>(random() % 4);
  for (int s = 0; s < steps; ++s) {
    switch (random() % 7) {
      case 0:  // flip a bit
        if (!b.empty()) b[pick(b.size())] ^= static_cast<uint8_t>(1u << (random() % 8));
        break;
      case 1: {  // an edge value
        static const uint8_t kEdges[] = {0x00, 0x01, 0x7F, 0x80, 0xFF};
        if (!b.empty()) b[pick(b.size())] = kEdges[random() % 5];
        break;
      }
      case 2: {  // a 32-bit field no writer would make, either byte order
        static const uint32_t kFields[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 65536, 0xFFFF};
        if (b.size() < 4) break;
        const uint32_t v = kFields[random() % 7];
        const size_t at = pick(b.size() - 3);
        const bool big = random() % 2;
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * (big ? 3 - i : i)));
        break;
      }
      case 3:  // cut
        b.resize(pick(b.size() + 1));
        break;
      case 4: {  // repeat a run
        if (b.empty() || b.size() > (1u << 20)) break;
        const size_t from = pick(b.size()), len = 1 + pick(std::min<size_t>(64, b.size() - from));
        const Bytes run(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(from + len));
        b.insert(b.begin() + static_cast<long>(pick(b.size() + 1)), run.begin(), run.end());
        break;
      }
      case 5: {  // insert random bytes
        Bytes run(1 + pick(16));
        for (auto& v : run) v = static_cast<uint8_t>(random());
        b.insert(b.begin() + static_cast<long>(pick(b.size() + 1)), run.begin(), run.end());
        break;
      }
      default:  // remove a run
        if (!b.empty()) {
          const size_t from = pick(b.size()), len = 1 + pick(std::min<size_t>(64, b.size() - from));
          b.erase(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(from + len));
        }
        break;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s SEED_FOLDER [MUTATIONS_PER_SEED]\n", argv[0]);
    return 2;
  }
  const int mutations = argc > 2 ? std::atoi(argv[2]) : 50;
  const bool trace = std::getenv("VISTEREON_FUZZ_TRACE") != nullptr;
  std::vector<std::filesystem::path> seeds;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1], ec))
    if (entry.is_regular_file()) seeds.push_back(entry.path());
  if (ec || seeds.empty()) {
    std::fprintf(stderr, "%s: no seeds in %s\n", argv[0], argv[1]);
    return 1;
  }
  std::sort(seeds.begin(), seeds.end());
  long runs = 0;
  for (size_t k = 0; k < seeds.size(); ++k) {
    std::ifstream f(seeds[k], std::ios::binary);
    const Bytes seed{std::istreambuf_iterator<char>(f), {}};
    std::mt19937 random(static_cast<uint32_t>(k * 7919 + 17));
    for (int m = 0; m <= mutations; ++m) {
      Bytes input = seed;
      if (m > 0) Mutate(input, random);
      if (trace) std::fprintf(stderr, "input %s #%d (%zu bytes)\n", seeds[k].filename().c_str(), m, input.size());
      LLVMFuzzerTestOneInput(input.data(), input.size());
      ++runs;
    }
  }
  std::printf("%s: %ld inputs from %zu seeds ran cleanly\n", argv[0], runs, seeds.size());
  return 0;
}
