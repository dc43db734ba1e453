#include "support/interruption.h"

#include <atomic>

#include "support/command.h"

namespace velmora_cli {

namespace {
std::atomic<bool> g_interrupted{false};
int g_watches = 0;  // watches alive, on the command's thread
// No SA_RESTART: a read blocked on a pipe or terminal returns at once,
// and the command ends through its errors' path.
extern "C" void note_interruption(int) { g_interrupted = true; }
}  // namespace

InterruptionWatch::InterruptionWatch() {
  // A watch inside another (a command's own, inside the run's) keeps what
  // came already.
  if (g_watches++ == 0) g_interrupted = false;
  struct sigaction action {};
  action.sa_handler = note_interruption;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &saved_int_);
  sigaction(SIGTERM, &action, &saved_term_);
}

InterruptionWatch::~InterruptionWatch() {
  --g_watches;
  sigaction(SIGINT, &saved_int_, nullptr);
  sigaction(SIGTERM, &saved_term_, nullptr);
}

void InterruptionWatch::check() {
  if (g_interrupted) throw CommandError("interrupted; no partial output was left");
}

}  // namespace velmora_cli
