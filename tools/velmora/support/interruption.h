// Ctrl-C (SIGINT) and SIGTERM as a request to stop, so that a long run
// removes its temporary files instead of dying with them.
#ifndef VELMORA_TOOLS_SUPPORT_INTERRUPTION_H
#define VELMORA_TOOLS_SUPPORT_INTERRUPTION_H

#include <pthread.h>

#include <csignal>

namespace velmora_cli {

// While one exists, the two signals set a flag instead of ending the
// process; the handlers before it come back when it goes.
class InterruptionWatch {
 public:
  InterruptionWatch();
  ~InterruptionWatch();
  InterruptionWatch(const InterruptionWatch&) = delete;
  InterruptionWatch& operator=(const InterruptionWatch&) = delete;

  // Throws CommandError("interrupted") once a signal came, and on a
  // thread woken by wake().
  static void check();
  static bool interrupted();
  // Whether a watch exists, so that wake() may be used.
  static bool active();
  // Ends a blocking system call of `thread` (a read of a pipe, the open of
  // a FIFO nobody writes to), which fails with EINTR; its next check()
  // throws. Only while a watch exists.
  static void wake(pthread_t thread);

 private:
  struct sigaction saved_int_ {};
  struct sigaction saved_term_ {};
  struct sigaction saved_wake_ {};
};

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_SUPPORT_INTERRUPTION_H
