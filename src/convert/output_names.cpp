/*
 * Cuts the input path at ".vgm" and appends the format's extension, setting the single name and
 * both dual names whatever the mode. output_names picks among them by state.dual, so the names
 * must be built before it is called.
 */
#include "convert/output_names.h"

#include <string>

#include "convert/output_formats.h"
#include "io/vgm_names.h"

namespace {

void set_names(ConversionState& state, std::string_view input_path, std::size_t search_from,
               std::string_view extension) {
  // With no ".vgm" found, find gives npos and substr keeps the whole path: "a.bin" becomes
  // "a.bin.psg".
  const std::string base{input_path.substr(0, input_path.find(".vgm", search_from))};
  state.single_name = base;
  state.single_name += extension;
  state.dual_names[0] = base + ".1";
  state.dual_names[0] += extension;
  state.dual_names[1] = base + ".2";
  state.dual_names[1] += extension;
}

}  // namespace

void build_output_names(ConversionState& state, std::string_view input_path) {
  build_output_names(state, input_path, output_format(state.options));
}

void build_output_names(ConversionState& state, std::string_view input_path, const OutputFormat& format) {
  set_names(state, input_path, 0, format.extension);
}

void build_output_names_in_folder(ConversionState& state, std::string_view input_path) {
  const std::size_t last_slash = input_path.rfind('/');
  // For "set.vgm/a.vgm" the search starts at 8 and the base is "set.vgm/a"; from 0 it would be
  // "set".
  set_names(state, input_path, last_slash == std::string_view::npos ? 0 : last_slash + 1,
            output_format(state.options).extension);
}

std::span<const std::string> output_names(const ConversionState& state) {
  if (state.dual) return state.dual_names;
  // The span views the string inside state, so it must not outlive state.
  return {&state.single_name, 1};
}

std::string name_for_outputs(const std::string& path, bool gzip) {
  if (!gzip || !has_vgz_name(path)) return path;
  const std::string base = path.substr(0, path.size() - 4);
  return base + (path.ends_with(".vgz") ? ".vgm" : ".VGM");
}
