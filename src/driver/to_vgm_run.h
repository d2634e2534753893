#pragma once
// The run of --to-vgm: PSG files converted back to VGM, one after the other
// (--jobs is not used: the conversion of a 19 MB PSG takes a fraction of a
// second, most of it reading and writing). Each input is loaded as it is
// and read by its "PSG" 0x1A magic; its VGM file is written whole under a
// temporary name and renamed into place, or not at all. A file that exists
// under the output's name is kept, and the input fails, unless --force is
// given. One path alone reports without its name line and the summary, as
// the conversion of a VGM log does. May include to_vgm/, io/ and the
// driver's inputs, claims of outputs, report and progress line.

struct CommandLine;

// Returns the run's status: 0 when every input was converted.
int convert_to_vgm(const CommandLine& line);
