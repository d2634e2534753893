#pragma once
// The whole program once the command line is read: what it asks for, and
// for a conversion the one file alone or the run over several. Read first:
// it names the files that do each part. May include anything of driver/.

// The whole program: arguments, inputs, conversions, output files. Returns
// the exit status: 0 when every file was converted.
int run_tickdump(int argc, const char* const* argv);
