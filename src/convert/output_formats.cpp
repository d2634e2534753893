#include "convert/output_formats.h"

#include <array>

#include "psg/psg_format.h"
#include "ym/ym_format.h"

namespace {

struct FormatRow {
  std::string_view name;  // as --format gives it
  const OutputFormat* format;
};

// The first row, PSG, is the format of every run that asks for no other.
const std::array<FormatRow, 2> kFormats{{
    {"psg", &psg::kFormat},  // PSG, plain or --compact
    {"ym", &ym::kFormat},    // YM6, uncompressed, with the song's names
}};

}  // namespace

const OutputFormat* output_format_named(std::string_view name) {
  for (const FormatRow& row : kFormats) {
    if (row.name == name) return row.format;
  }
  return nullptr;
}

std::string_view output_format_name(std::string_view name) {
  for (const FormatRow& row : kFormats) {
    if (row.name == name) return row.name;
  }
  return {};
}

std::vector<std::string_view> output_format_names() {
  std::vector<std::string_view> names;
  for (const FormatRow& row : kFormats) names.push_back(row.name);
  return names;
}

const OutputFormat& output_format(const ConversionOptions& options) {
  const OutputFormat* named = output_format_named(options.output_format);
  return named != nullptr ? *named : *kFormats[0].format;
}
