// What the page knows of the converter, from the converter: the time base
// of its sample counts, the clock a PSG plays at when nothing names one, the
// frame periods of the television standards, the machines of --clock, the
// chip kinds and origins by the numbers the module uses, the endings of the
// names of VGM logs and of PSG files, the output formats, and the rate of a
// saved WAV file. One JSON text, read once when the page starts.

#include <string>
#include <string_view>

#include "convert/output_formats.h"
#include "core/machines.h"
#include "core/sample_rate.h"
#include "io/vgm_names.h"
#include "played_chip.h"
#include "player/renderer.h"
#include "psg/psg_format.h"

namespace {

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

template <typename Range, typename Item>
std::string list_of(const Range& range, Item item) {
  std::string list = "[";
  for (const auto& entry : range) list += (list.size() > 1 ? "," : "") + item(entry);
  return list + "]";
}

std::string machines() {
  return list_of(kMachines, [](const Machine& machine) {
    return "{\"name\":" + quoted(machine.name) + ",\"clock\":" + std::to_string(machine.ay_clock) + "}";
  });
}

// Each rate's frame period, a whole number of samples at both rates.
std::string television_periods() {
  return list_of(kTelevisionRates, [](std::uint32_t rate) {
    return "{\"rate\":" + std::to_string(rate) + ",\"samples\":" + std::to_string(kVgmSamplesPerSecond / rate) + "}";
  });
}

// Each output format by its --format name, with the ending of its files'
// names, in the order the module's format option counts them.
std::string formats() {
  return list_of(output_format_names(), [](std::string_view name) {
    return "{\"name\":" + quoted(name) + ",\"ending\":" + quoted(output_format_named(name)->extension) + "}";
  });
}

std::string facts() {
  return "{\"vgmSampleRate\":" + std::to_string(kVgmSamplesPerSecond) +
         ",\"defaultClock\":" + std::to_string(kDefaultAyClock) +
         ",\"wavRate\":" + std::to_string(player::RenderSettings{}.audio_rate) +
         ",\"psgEnding\":" + quoted(psg::kFormat.extension) + ",\"televisionPeriods\":" + television_periods() +
         ",\"machines\":" + machines() + ",\"chipKinds\":" + list_of(kChipKindNames, quoted) +
         ",\"chipOrigins\":" + list_of(kChipOriginNames, quoted) + ",\"vgmEndings\":" + list_of(kVgmEndings, quoted) + ",\"formats\":" + formats() +
         "}";
}

}  // namespace

extern "C" {

const char* td_facts() {
  static const std::string text = facts();
  return text.c_str();
}

}  // extern "C"
