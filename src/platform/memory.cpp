#include "platform/memory.h"

#include <cstdlib>  // defines __GLIBC__ on the GNU C library
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vist {

void KeepFreedPicturesForReuse() {
#if defined(__GLIBC__)
  // Blocks up to 1 GiB come from the heap rather than from their own
  // mappings, and the heap's free top is handed back only beyond 1 GiB.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
}

}  // namespace vist
