/*
 * Cuts the input path at its first ".vgm", or keeps it whole when there is none, and appends the
 * PSG endings: "a.vgm.old" gives "a.psg".
 */
#include "driver/output_names.h"

#include <string>

void build_output_names(ConversionState& state, std::string_view input_path) {
  const std::string base{input_path.substr(0, input_path.find(".vgm"))};
  state.single_name = base + ".psg";
  state.dual_names[0] = base + ".1.psg";
  state.dual_names[1] = base + ".2.psg";
}

// The span points into state, so it must not outlive it.
std::span<const std::string> output_names(const ConversionState& state) {
  if (state.dual) return state.dual_names;
  return {&state.single_name, 1};
}
