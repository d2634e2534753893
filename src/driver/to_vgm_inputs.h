#pragma once
// The inputs of --to-vgm and the VGM file each writes. A PSG file alone
// gives its name with ".vgm" for ".psg" (song.psg: song.vgm). song.1.psg
// and song.2.psg, named in one run or found in one folder, give one
// two-chip song.vgm, chip 1's file first. A lone song.1.psg gives
// song.1.vgm with one chip: one chip of two is not the whole song, and a
// song.vgm beside it is most likely the two-chip original. May include the
// run's inputs and io/.

#include <string>
#include <vector>

#include "driver/run_inputs.h"

struct VgmInput {
  RunInput input;      // the PSG file (chip 1's of a pair), or what a folder listing met
  std::string second;  // chip 2's PSG file of a pair; empty for one file
  std::string output;  // the VGM file it writes; empty for what is no file
};

// The inputs in their order, a pair at the place of the first of its files.
std::vector<VgmInput> pair_psg_inputs(const std::vector<RunInput>& inputs);

// ".psg" at the end becomes ".vgm" (".VGM" when it is in another letter
// case); any other name gets ".vgm" added.
std::string vgm_name(const std::string& psg);

// The title its GD3 tag gives a VGM file: its name without folder or ending.
std::string vgm_title(const std::string& output);
