// LoadFilterSet on a whole file, then the loaded list replayed on a small
// pair: a filter set's parameters are outside bytes too, and every filter
// must survive whatever values a file hands it (NaN, infinities, huge sizes).
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "image/image.h"
#include "processing/filter_list.h"
#include "workflows/filter_dispatch.h"

namespace {

vist::Image Pattern(int w, int h, int seed) {
  vist::Image img;
  img.CreateRGB(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w * 3; ++x) img.Row(y)[x] = uint8_t(x * 13 + y * 29 + seed * 71);
  return img;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vist::fuzz::Quiet();
  const std::string path = vist::fuzz::ScratchFile(data, size, ".flt");
  vist::FilterList list;
  vist::ParamPool pool;
  const vist::Status loaded = vist::LoadFilterSet(path, list, pool);
  // A damaged set is refused whole, and never for want of opening it.
  vist::fuzz::Require(loaded.ok() || loaded.reason().rfind("damaged filter set ", 0) == 0,
                      "LoadFilterSet refused an existing file for another reason");
  vist::fuzz::Require(loaded.ok() || list.Empty(), "a refused set left entries behind");
  const auto& entries = list.Entries();
  vist::fuzz::Require(entries.size() <= size / 33, "more entries than records the file can hold");
  for (const auto& e : entries)
    vist::fuzz::Require(!e.name.empty() && e.name.size() <= 1000, "an entry name outside 1..1000 bytes");
  vist::Image left = Pattern(12, 8, 1), right = Pattern(12, 8, 2);
  vist::FilterRunState running;
  (void)vist::ApplyFilterList(list, pool, running, left, right, false, 0, 0);
  (void)vist::ApplyFilterList(list, pool, running, left, right, true, 3, 10);
  return 0;
}
