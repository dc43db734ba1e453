#include "support/interruption.h"

#include <signal.h>

#include <atomic>

#include "support/command.h"

namespace velmora_cli {

namespace {
std::atomic<bool> g_interrupted{false};
std::atomic<bool> g_active{false};
// The signal wake() sends: one whose default is to be ignored, so that a
// stray one never ended the tool either.
constexpr int kWakeSignal = SIGURG;
thread_local volatile std::sig_atomic_t t_woken = 0;
// No SA_RESTART: a read blocked on a pipe or terminal returns at once,
// and the command ends through its errors' path.
extern "C" void note_interruption(int) { g_interrupted = true; }
extern "C" void note_wake(int) { t_woken = 1; }
}  // namespace

InterruptionWatch::InterruptionWatch() {
  g_interrupted = false;
  struct sigaction action {};
  action.sa_handler = note_interruption;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &saved_int_);
  sigaction(SIGTERM, &action, &saved_term_);
  struct sigaction wake_action {};
  wake_action.sa_handler = note_wake;
  sigemptyset(&wake_action.sa_mask);
  sigaction(kWakeSignal, &wake_action, &saved_wake_);
  g_active = true;
}

InterruptionWatch::~InterruptionWatch() {
  g_active = false;
  sigaction(SIGINT, &saved_int_, nullptr);
  sigaction(SIGTERM, &saved_term_, nullptr);
  sigaction(kWakeSignal, &saved_wake_, nullptr);
}

void InterruptionWatch::check() {
  if (g_interrupted) throw CommandError("interrupted; no partial output was left");
  if (t_woken) throw CommandError("stopped");
}

bool InterruptionWatch::interrupted() { return g_interrupted; }

bool InterruptionWatch::active() { return g_active; }

void InterruptionWatch::wake(pthread_t thread) {
  if (g_active) pthread_kill(thread, kWakeSignal);
}

}  // namespace velmora_cli
