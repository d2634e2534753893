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
