#include "driver/output_candidates.h"

#include <cstddef>
#include <string>
#include <string_view>

#include "convert/output_formats.h"
#include "convert/output_names.h"
#include "io/same_file.h"
#include "io/system_file.h"

namespace {

// The part of input, up to the end of the part that the naming of its
// outputs cut, which names an existing entry of the outputs' folder: the
// input itself, or a folder of it (music/a.vgm.old for music/a.psg).
std::string entry_beside_outputs(const std::string& input, std::size_t cut) {
  return input.substr(0, input.find_first_of(system_file::kSeparators, cut));
}

}  // namespace

std::vector<OutputClaims::Input> output_candidates(const std::vector<RunInput>& inputs,
                                                   const ConversionOptions& options) {
  SameFileKeys keys;
  std::vector<OutputClaims::Input> candidates(inputs.size());
  for (std::size_t index = 0; index < inputs.size(); ++index) {
    const RunInput& input = inputs[index];
    if (input.kind != RunInput::Kind::named_file && input.kind != RunInput::Kind::listed_file) continue;
    candidates[index].path = input.path;
    keys.learn(input.path);
    for (const bool gzip : {false, true}) {
      ConversionState names;
      names.options = options;
      const std::string name = name_for_outputs(input.path, gzip);
      if (gzip && name == input.path) break;  // named as it would be as plain VGM
      if (input.kind == RunInput::Kind::listed_file) {
        build_output_names_in_folder(names, name);
      } else {
        build_output_names(names, name);
      }
      keys.learn(entry_beside_outputs(input.path, names.single_name.size() - output_format(names.options).extension.size()));
      for (const std::string* output : {&names.single_name, &names.dual_names[0], &names.dual_names[1]}) {
        candidates[index].outputs.push_back({*output, {}});
      }
    }
  }
  for (std::size_t index = 0; index < inputs.size(); ++index) {
    if (!candidates[index].path.empty()) candidates[index].key = keys.key(inputs[index].path);
  }
  for (OutputClaims::Input& candidate : candidates) {
    for (OutputClaims::Output& output : candidate.outputs) output.key = keys.key(output.path);
  }
  return candidates;
}
