#pragma once

#include <string>
#include <vector>

#include "core/conversion_state.h"
#include "core/option_values.h"  // what each option's value may be: kMostJobs for the run

// What the command line asks for. Options may stand anywhere before "--",
// which ends them, so that a file named "--help" can still be converted;
// every other argument is a path. The options apply to every file of the run.
struct CommandLine {
  // --to-vgm: PSG files back to VGM, with the options that go with it alone.
  struct ToVgm {
    bool asked = false;
    bool force = false;   // an existing output is replaced
    bool ym2149 = false;  // the header names a YM2149 in place of an AY-3-8910
  };

  enum class Action { convert, help, version, usage, error };
  Action action = Action::usage;
  std::vector<std::string> paths;
  ConversionOptions options;
  unsigned jobs = 0;   // files converted at once; 0: as many as the machine has cores
  std::string error;   // for Action::error, the line that says what is wrong
  ToVgm to_vgm;
};

CommandLine parse_command_line(int argc, const char* const* argv);

// The options with their arguments and what each does, one or more lines
// each, as --help lists them.
std::string options_help();
