#pragma once
// The seam of the output formats: a format is one record that names its
// files and writes a conversion's frames into them. The program's formats
// are the rows of convert/output_formats.cpp; a new format is a writer of
// its own and one row there.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/conversion_state.h"
#include "output/sink.h"
#include "psg/retune.h"
#include "vgm/commands.h"

// Each chip's sink, chip 0's first; chip 1's drops its bytes in a
// single-chip file.
using ChipSinks = std::array<OutputSink*, 2>;

// What the writing of a conversion tells the report.
struct OutputFigures {
  RetuneCounts retuning;
  // Per chip, whole files in bytes: what was written, and what the plain
  // PSG file of the same frames holds (the same for a plain PSG).
  std::array<std::uint64_t, 2> written{};
  std::array<std::uint64_t, 2> plain{};
  bool compact = false;  // compact PSG files: the report gives each one's size against the plain file's
  // Lines of the format's own for the report, after the retuning's, each
  // without its newline.
  std::vector<std::string> notes;
  // The format could not write its files (the notes say why): none is completed.
  bool refused = false;
};

struct OutputFormat {
  // The end of every output's name: ".psg" gives song.psg, song.1.psg and song.2.psg.
  std::string_view extension;
  // Writes a loaded, estimated state's outputs: what opens each file, the
  // second walk's frames encoded in the encoding its options ask for, and
  // what closes each file. A format whose header needs the length of the
  // stream holds the stream until its end. Returns where the walk stopped.
  vgm::WalkStop (*write)(const ConversionState& state, const ChipSinks& sinks, OutputFigures& figures);
};
