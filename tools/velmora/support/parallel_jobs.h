// Independent jobs spread over threads; what they write decides the
// result, never which thread ran them, so any thread count gives the same
// bits.
#ifndef VELMORA_TOOLS_SUPPORT_PARALLEL_JOBS_H
#define VELMORA_TOOLS_SUPPORT_PARALLEL_JOBS_H

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velmora_cli {

// The threads a command uses for --threads `requested` (0: one per core):
// never more than the processor has cores (more only share them, and each
// holds its frame's pictures), at least 1.
inline unsigned bounded_threads(unsigned requested) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return requested == 0 || requested > cores ? cores : requested;
}

// Runs job(0) .. job(count - 1) on at most `threads` threads (1: on the
// caller's). The first exception a job throws is rethrown once all stop;
// jobs not yet started are skipped then.
inline void run_parallel(size_t count, unsigned threads, const std::function<void(size_t)>& job) {
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr first;
  std::mutex guard;
  auto work = [&] {
    for (size_t i; !failed && (i = next++) < count;) {
      try {
        job(i);
      } catch (...) {
        std::lock_guard<std::mutex> lock(guard);
        if (!first) first = std::current_exception();
        failed = true;
      }
    }
  };
  const size_t helpers = threads > 1 ? std::min<size_t>(threads, count) - 1 : 0;
  std::vector<std::thread> pool;
  for (size_t t = 0; t < helpers; ++t) pool.emplace_back(work);
  work();
  for (auto& thread : pool) thread.join();
  if (first) std::rethrow_exception(first);
}

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_SUPPORT_PARALLEL_JOBS_H
