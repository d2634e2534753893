#pragma once

// The program's answer to signals, installed once at start-up:
// - SIGINT, SIGTERM, SIGHUP remove the run's temporary files, then end the
//   process as the signal would have (a signal the caller ignores, as nohup
//   does, stays ignored);
// - SIGPIPE is ignored: a reader that has gone away is a report that cannot
//   be written, told on standard error with status 1, not a silent death;
// - SIGXFSZ is ignored: a write past the file-size limit fails with EFBIG
//   and is reported like any other write failure.
// Windows has none of these signals; there it does nothing.
void install_signal_policy();

// While one lives, SIGINT, SIGTERM and SIGHUP wait in the thread that made
// it, and threads started meanwhile keep them blocked for good: the handler
// then runs on the thread that made it, never on a thread that is creating
// an output, which it would wait for.
class TerminationSignalsHeld {
 public:
  TerminationSignalsHeld();
  ~TerminationSignalsHeld();
  TerminationSignalsHeld(const TerminationSignalsHeld&) = delete;
  TerminationSignalsHeld& operator=(const TerminationSignalsHeld&) = delete;

 private:
  [[maybe_unused]] unsigned char saved_[256];  // the thread's signal mask before
};
