/*
 * Sets how the process meets signals: termination signals first remove the listed temporary files,
 * and two write-related signals are ignored so that the write itself fails. A scope object blocks
 * the termination signals for its thread. On Windows the same functions exist and do nothing.
 */
#include "driver/signals.h"

#ifndef _WIN32
#include <pthread.h>

#include <csignal>
#include <cstring>

#include "io/cleanup_list.h"

namespace {

extern "C" void remove_temporaries_and_end(int signal_number) {
  remove_listed_temporaries();
  // Installed with SA_RESETHAND: raised again, the signal takes its default
  // action once the handler returns.
  raise(signal_number);
}

void clean_up_on(int signal_number) {
  struct sigaction current {};
  // With a null new action the call only queries, so a signal already ignored, or one that cannot
  // be queried, is left as it was.
  if (sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = remove_temporaries_and_end;
  action.sa_flags = static_cast<int>(SA_RESETHAND);  // 0x80000000 in an int field
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

}  // namespace

void install_signal_policy() {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) clean_up_on(signal_number);
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

TerminationSignalsHeld::TerminationSignalsHeld() {
  // The class stores the mask as plain bytes, so the room is checked here, where sigset_t is
  // known.
  static_assert(sizeof(sigset_t) <= sizeof saved_);
  sigset_t held;
  sigemptyset(&held);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, signal_number);
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &held, &before);
  std::memcpy(saved_, &before, sizeof before);
}

// Restores the whole earlier mask instead of unblocking three signals, so one that was blocked
// before stays blocked and nested scopes work. The mask belongs to the calling thread, so the
// object must end on the thread that made it.
TerminationSignalsHeld::~TerminationSignalsHeld() {
  sigset_t before;
  std::memcpy(&before, saved_, sizeof before);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}
#else
void install_signal_policy() {}

TerminationSignalsHeld::TerminationSignalsHeld() : saved_{} {}
TerminationSignalsHeld::~TerminationSignalsHeld() = default;
#endif
