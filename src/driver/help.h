#pragma once
// What the program says of itself: --help, --version, and the usage line
// when it is given nothing to do. The list of options in --help comes from
// the options table (options_help() in command_line.h), so that parsing and
// --help never disagree; this file holds the words around it. May include
// the command line and the report's output.

// The usage line and what the program does, then the list of the options.
void print_help();
// "tickdump 1.0.0".
void print_version();
// The one line printed when the program is started without arguments.
void print_usage();
