#include "host/posix/fatal_signals.h"

#include <signal.h>

#include <cassert>
#include <cstddef>
#include <cstdlib>

namespace host {

namespace {

// Every signal whose default is to end the program and that can be caught,
// but those the runner turns into an orderly end (SIGINT, SIGTERM, SIGHUP)
// and SIGPIPE, which is ignored.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGABRT,   SIGQUIT, SIGTRAP, SIGSYS,    SIGALRM,
                                 SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPWR,  SIGSTKFLT, SIGPOLL};
constexpr std::size_t kSignals = sizeof kFatalSignals / sizeof kFatalSignals[0];
struct sigaction g_previous[kSignals];

// Plain static storage, so that a signal handler reaches it without
// allocating.
constexpr int kMaxRestorers = 4;
void (*g_restorers[kMaxRestorers])() = {};
volatile sig_atomic_t g_count = 0;

void run_restorers() {
  for (int i = g_count - 1; i >= 0; --i) g_restorers[i]();
}

void on_fatal_signal(int sig) {
  run_restorers();
  for (std::size_t i = 0; i < kSignals; ++i) {
    if (kFatalSignals[i] == sig) sigaction(sig, &g_previous[i], nullptr);
  }
  // Blocked while this handler runs, the signal reaches the previous handler
  // (or the default action) as soon as it returns; a fault simply recurs.
  raise(sig);
}

void install_handlers() {
  struct sigaction sa {};
  sa.sa_handler = on_fatal_signal;
  sigemptyset(&sa.sa_mask);
  for (std::size_t i = 0; i < kSignals; ++i) sigaction(kFatalSignals[i], &sa, &g_previous[i]);
  std::atexit(run_restorers);
}

}  // namespace

void restore_at_end(void (*restore)()) {
  for (int i = 0; i < g_count; ++i) {
    if (g_restorers[i] == restore) return;
  }
  assert(g_count < kMaxRestorers && "a terminal restorer too many");
  if (g_count >= kMaxRestorers) return;
  if (g_count == 0) install_handlers();
  g_restorers[g_count] = restore;
  g_count = g_count + 1;
}

}  // namespace host
