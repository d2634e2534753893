#include "convert/output_formats.h"

#include <array>

#include "psg/psg_format.h"

namespace {

struct FormatRow {
  bool (*asked)(const ConversionOptions& options);
  const OutputFormat* format;
};

constexpr bool always(const ConversionOptions& /*options*/) { return true; }

// Looked at in order; the last row, PSG, is the format of every run that asks
// for no other.
const std::array<FormatRow, 1> kFormats{{
    {always, &psg::kFormat},  // PSG, plain or --compact
}};

}  // namespace

const OutputFormat& output_format(const ConversionOptions& options) {
  for (const FormatRow& row : kFormats) {
    if (row.asked(options)) return *row.format;
  }
  return psg::kFormat;
}
