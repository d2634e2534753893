/*
 * Prints the usage line, the help and the version through say(), whose first argument is a
 * printf-style format. A literal percent sign added to one of these texts must therefore be
 * written twice.
 */
#include "driver/help.h"

#include <string>

#include "driver/command_line.h"
#include "convert/report_output.h"

// Kept as it is on purpose: "input.psg" is what the program has always printed, and scripts match on it.
void print_usage() { say("usage: tickdump input.psg\n"); }

void print_help() {
  // The list goes in as the argument of %s rather than as part of the format, so a percent sign in
  // an option's description is printed as it stands. This string owns the characters that c_str()
  // points to and must live until say() returns.
  const std::string options = options_help();
  say(
      "usage: tickdump [OPTION]... [--] PATH...\n"
      "Converts VGM logs of AY-3-8910 music into PSG files, one per chip: song.vgm\n"
      "gives song.psg, or song.1.psg and song.2.psg for two chips, beside it. A .vgz\n"
      "file (gzip) is converted as the VGM file it holds, and a folder as every .vgm\n"
      "and .vgz file below it. The report goes to standard output: the header, the\n"
      "frame rate estimated from the waits, and \"done\"; with several files, each\n"
      "report follows a line with the file's name, and a last line counts the files\n"
      "converted and failed. The status is 0 when every file was converted.\n"
      "\n"
      "A write sounds early or late when the PSG plays it before or after its time\n"
      "in the log. By default frames are cut wait by wait, and writes can drift;\n"
      "--keep-time keeps every write less than a frame from its time (but for the\n"
      "last writes of a looping log). The options apply to every file:\n"
      "%s",
      options.c_str());
}

void print_version() { say("tickdump %s\n", TICKDUMP_VERSION); }
