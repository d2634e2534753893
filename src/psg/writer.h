#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "driver/conversion_state.h"
#include "psg/sink.h"

namespace psg {

// "PSG", 0x1A, twelve zero bytes, then 0xFF: the start of frame 0.
inline constexpr std::array<std::uint8_t, 17> kPreamble{0x50, 0x53, 0x47, 0x1A, 0, 0, 0, 0, 0,
                                                        0,    0,    0,    0,    0, 0, 0, 0xFF};

class FileSink;

}  // namespace psg

// The output files of a run, open while the streams are encoded into them:
// single_name for chip 0, or dual_names[0] and dual_names[1]. Each is written
// under a temporary name beside its final one. A chip that reaches no file
// (chip 1 of a single-chip file) gets a sink that drops its stream. Opening
// reports nothing: the first failure is reported by write_outputs, after the
// walk that feeds the files, so that the report keeps its order.
class PsgOutputs {
 public:
  explicit PsgOutputs(const ConversionState& state);
  ~PsgOutputs();
  PsgOutputs(const PsgOutputs&) = delete;
  PsgOutputs& operator=(const PsgOutputs&) = delete;

  PsgSink& sink(std::size_t chip);

 private:
  friend bool write_outputs(PsgOutputs& outputs);

  std::array<std::unique_ptr<psg::FileSink>, 2> files_;
  DiscardSink discard_;
};

// Completes the output files and gives them their final names, all of them
// or none: every file is complete before the first is renamed. On a failure
// prints one line naming the final path and the reason, removes the
// temporary files and returns false; the files under the final names are
// then those from before the run.
bool write_outputs(PsgOutputs& outputs);
