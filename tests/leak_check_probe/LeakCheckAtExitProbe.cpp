// Exits while threads that hold thread-local blocks of a loaded module are
// still running, as a test program with GL driver threads does. The leak
// checker must then scan those threads and report nothing: neither a fatal
// error of its own nor a leak of what only a thread-local pointer holds.
// Run under the sanitizers with the Makefile's options; exit status 0 is a
// pass.
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s MODULE\n", argv[0]);
    return 2;
  }
  void* module = dlopen(argv[1], RTLD_NOW);
  if (module == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
    return 2;
  }
  using Touch = char* (*)();
  auto touch = reinterpret_cast<Touch>(dlsym(module, "touchThreadLocals"));
  if (touch == nullptr) {
    std::fprintf(stderr, "%s has no touchThreadLocals\n", argv[1]);
    return 2;
  }
  // Enough threads that some blocks land at every offset the checker
  // might misread; they never return, so they are alive when it runs.
  constexpr int kThreads = 16;
  std::vector<std::thread> threads;
  std::atomic<int> ready{0};
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      touch();
      ready.fetch_add(1);
      for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    });
  }
  while (ready.load() < kThreads) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  for (auto& thread : threads) thread.detach();
  return 0;
}
