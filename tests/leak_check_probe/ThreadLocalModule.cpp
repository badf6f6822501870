// A loaded module whose thread-local block is reached through
// __tls_get_addr, the way the GL driver's and codec libraries' blocks are.
// Each thread that calls in gets a block of its own, and a heap block that
// only that thread-local pointer holds.
#include <cstdlib>

namespace {
thread_local char* heldOnlyHere = nullptr;
thread_local char padding[40];
}  // namespace

extern "C" __attribute__((visibility("default"))) char* touchThreadLocals() {
  padding[0] = 1;
  if (heldOnlyHere == nullptr) heldOnlyHere = static_cast<char*>(std::malloc(1000));
  return padding;
}
