#pragma once
// The PSG file: its 17-byte preamble in front of each chip's stream, and the
// outputs on disk, each written under a temporary name and renamed into
// place whole, all of a conversion's or none.

#include <array>
#include <cstdint>
#include <deque>
#include <string>

#include "psg/outputs.h"
#include "psg/sink.h"

namespace psg {

// "PSG", 0x1A, twelve zero bytes, then 0xFF: the start of frame 0.
inline constexpr std::array<std::uint8_t, 17> kPreamble{0x50, 0x53, 0x47, 0x1A, 0, 0, 0, 0, 0,
                                                        0,    0,    0,    0,    0, 0, 0, 0xFF};

class FileSink;

}  // namespace psg

// Starts a PSG file in sink: every output begins with the preamble.
inline void put_preamble(PsgSink& sink) { sink.put(psg::kPreamble); }

// The output files of a run, open while the streams are encoded into them.
// Each is written under a temporary name beside its final one, and close_all
// gives them their final names, all of them or none: every file is complete
// and every final name free of a directory before the first is renamed. On a
// failure the temporary files are removed and the files under the final
// names are those from before the run.
class PsgFiles final : public PsgOutputs {
 public:
  PsgFiles();
  ~PsgFiles() override;
  PsgFiles(const PsgFiles&) = delete;
  PsgFiles& operator=(const PsgFiles&) = delete;

  PsgSink& open(const std::string& name) override;
  std::optional<OutputFailure> close_all() override;

 private:
  std::deque<psg::FileSink> files_;
};
