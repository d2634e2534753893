// The stages of one conversion in their order, and what each reports.
#include "convert/pipeline.h"

#include <array>

#include "core/sample_rate.h"
#include "convert/output_formats.h"
#include "convert/output_names.h"
#include "convert/report.h"
#include "slicer/timing_figures.h"
#include "estimate/estimator.h"
#include "vgm/header.h"
#include "vgm/source_kinds.h"

// The second walk streams the frames into the outputs as it closes them;
// frames gathered before an unrecognised opcode are still written. Chip 1 is
// encoded in every run: in single-chip mode its stream is dropped.
bool encode_outputs(const ConversionState& state, const OutputFormat& format, Outputs& outputs) {
  DiscardSink unused;
  ChipSinks sinks{&unused, &unused};
  const auto names = output_names(state);
  for (std::size_t chip = 0; chip < names.size(); ++chip) sinks[chip] = &outputs.open(names[chip]);
  OutputFigures figures;
  print_walk_stop(state, format.write(state, sinks, figures));
  print_retuning(state, figures.retuning);
  for (const std::string& note : figures.notes) print_format_note(note);
  if (figures.refused) return false;  // the outputs, never closed, leave no file
  const auto failure = outputs.close_all();
  if (failure) {
    print_write_failure(failure->path, failure->error);
    return false;
  }
  if (figures.compact) {
    for (std::size_t chip = 0; chip < names.size(); ++chip) {
      print_compact_size(names[chip], figures.written[chip], figures.plain[chip]);
    }
  }
  return true;
}

bool encode_outputs(const ConversionState& state, Outputs& outputs) {
  return encode_outputs(state, output_format(state.options), outputs);
}

namespace {

// Header check and report, then the estimate and its line, and the rate
// asked for in its place; false, after "not a vaild VGM file!", when the
// input is not VGM, or after the line that refuses its source.
bool read_header_and_estimate(ConversionState& state, IntervalHistogram& histogram) {
  if (!read_header(state)) {
    print_not_vgm();
    return false;
  }
  print_header_report(state);
  if (const char* refusal = source_refusal(state)) {
    print_source_refusal(refusal);
    return false;
  }
  print_walk_stop(state, collect_intervals(state, histogram));
  estimate_frame_period(state, histogram);
  print_estimate(state.frame_period);
  if (state.options.frame_rate > 0.0) {
    state.frame_period = kVgmSampleRate / state.options.frame_rate;
    print_rate_used(state.frame_period);
  }
  return true;
}

}  // namespace

int convert_loaded(ConversionState& state, const OutputFormat& format, Outputs& outputs,
                   IntervalHistogram& histogram) {
  if (!read_header_and_estimate(state, histogram)) return 1;
  if (!encode_outputs(state, format, outputs)) return 1;
  if (state.options.timing) print_timing(measure_timing(state), state.dual);
  print_done();
  return 0;
}

int convert_loaded(ConversionState& state, Outputs& outputs, IntervalHistogram& histogram) {
  return convert_loaded(state, output_format(state.options), outputs, histogram);
}

int convert_loaded(ConversionState& state, Outputs& outputs) {
  IntervalHistogram histogram;
  return convert_loaded(state, outputs, histogram);
}
