#include "support/interruption.h"

#include <atomic>

#include "support/command.h"

namespace velmora_cli {

namespace {
std::atomic<int> g_signal{0};
// No SA_RESTART: a read blocked on a pipe or terminal returns at once,
// and the command ends through its errors' path.
extern "C" void note_interruption(int signal) { g_signal = signal; }
}  // namespace

InterruptionWatch::InterruptionWatch() {
  g_signal = 0;
  struct sigaction action {};
  action.sa_handler = note_interruption;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &saved_int_);
  sigaction(SIGTERM, &action, &saved_term_);
}

InterruptionWatch::~InterruptionWatch() {
  sigaction(SIGINT, &saved_int_, nullptr);
  sigaction(SIGTERM, &saved_term_, nullptr);
}

void InterruptionWatch::check() {
  if (g_signal != 0) throw CommandError("interrupted; no partial output was left");
}

int InterruptionWatch::signal_taken() { return g_signal; }

int InterruptionWatch::failure_status(int status) { return g_signal != 0 ? 128 + g_signal : status; }

}  // namespace velmora_cli
