#include "platform/memory.h"

#include <cstdlib>  // defines __GLIBC__ on the GNU C library
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vist {

void KeepFreedPicturesForReuse() {
#if defined(__GLIBC__)
  // Blocks below 256 MiB (a 4K frame is 25-33 MiB, a 100-megapixel RGB
  // picture 300 MiB) come from the heap rather than from mappings of their
  // own, and up to 512 MiB of free heap top stay with the process.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
#endif
}

}  // namespace vist
