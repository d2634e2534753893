// The PSG format's writing: the preamble, then each chip's stream, which
// ends with its last frame (the compact encoder's last frame, held back
// until then, included).
#include "psg/psg_format.h"

#include "psg/encoder.h"

namespace {

vgm::WalkStop write_psg(const ConversionState& state, const ChipSinks& sinks, OutputFigures& figures) {
  for (OutputSink* sink : sinks) put_preamble(*sink);
  StreamSizes sizes;
  const vgm::WalkStop stop = encode_streams(state, *sinks[0], *sinks[1], &figures.retuning, &sizes);
  for (std::size_t chip = 0; chip < sinks.size(); ++chip) {
    figures.written[chip] = psg::kPreamble.size() + sizes.written[chip];
    figures.plain[chip] = psg::kPreamble.size() + sizes.plain[chip];
  }
  figures.compact = state.options.psg_encoding == PsgEncoding::compact;
  return stop;
}

}  // namespace

namespace psg {

const OutputFormat kFormat{".psg", write_psg};

}  // namespace psg
