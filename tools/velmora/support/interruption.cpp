#include "support/interruption.h"

#include <atomic>

#include "support/command.h"

namespace velmora_cli {

namespace {
std::atomic<bool> g_interrupted{false};
// No SA_RESTART: a read blocked on a pipe or terminal returns at once,
// and the command ends through its errors' path.
extern "C" void note_interruption(int) { g_interrupted = true; }
}  // namespace

InterruptionWatch::InterruptionWatch() {
  g_interrupted = false;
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
  if (g_interrupted) throw CommandError("interrupted; no partial output was left");
}

}  // namespace velmora_cli
