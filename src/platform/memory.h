// How the process keeps the memory it frees.
#pragma once

namespace vist {

// Picture operations allocate and free buffers the size of whole pictures,
// over and over (every filter, every depth pass, every video frame). By
// default the C library returns blocks that large to the system at once, so
// the next operation has every page faulted in and zeroed again, which on a
// virtual machine costs more than many of the operations themselves. Called
// once at start-up, before any thread is started: freed blocks stay in the
// heap and are reused.
void KeepFreedPicturesForReuse();

}  // namespace vist
