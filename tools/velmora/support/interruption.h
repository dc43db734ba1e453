// Ctrl-C (SIGINT) and SIGTERM as a request to stop, so that a long run
// removes its temporary files instead of dying with them.
#ifndef VELMORA_TOOLS_SUPPORT_INTERRUPTION_H
#define VELMORA_TOOLS_SUPPORT_INTERRUPTION_H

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

  // Throws CommandError("interrupted") once a signal came.
  static void check();
  // The signal that came (SIGINT or SIGTERM), or 0.
  static int signal_taken();
  // What a command that failed ends with: 128 + the signal once one came
  // (130 for SIGINT, 143 for SIGTERM, as shells tell a process the signal
  // ended), whichever error its stop showed as; else `status`.
  static int failure_status(int status);

 private:
  struct sigaction saved_int_ {};
  struct sigaction saved_term_ {};
};

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_SUPPORT_INTERRUPTION_H
