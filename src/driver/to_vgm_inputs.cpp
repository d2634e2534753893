#include "driver/to_vgm_inputs.h"

#include <array>
#include <map>
#include <string_view>

#include "io/system_file.h"
#include "io/vgm_names.h"

namespace {

constexpr std::size_t kPsgEnding = std::string_view(".psg").size();
constexpr std::size_t kChipEnding = std::string_view(".1.psg").size();

bool is_file(const RunInput& input) {
  return input.kind == RunInput::Kind::named_file || input.kind == RunInput::Kind::listed_file;
}

// 1 or 2 for a name that ends in ".1.psg" or ".2.psg" (".psg" in any letter case); 0 for any other.
unsigned chip_of(const std::string& path) {
  if (!has_psg_name(path) || path.size() < kChipEnding) return 0;
  const char digit = path[path.size() - kChipEnding + 1];
  if (path[path.size() - kChipEnding] != '.' || (digit != '1' && digit != '2')) return 0;
  return digit == '1' ? 1 : 2;
}

// The name both files of a pair give: "song.psg" for song.1.psg and song.2.psg.
std::string pair_name(const std::string& path) {
  return path.substr(0, path.size() - kChipEnding) + path.substr(path.size() - kPsgEnding);
}

// The file of the other chip joins the one that waited for it.
void join(VgmInput& waiting, const std::string& path, unsigned chip) {
  if (chip == 1) {
    waiting.second = waiting.input.path;
    waiting.input.path = path;
  } else {
    waiting.second = path;
  }
  waiting.output = vgm_name(pair_name(path));
}

}  // namespace

std::vector<VgmInput> pair_psg_inputs(const std::vector<RunInput>& inputs) {
  std::vector<VgmInput> paired;
  // For each chip, the place of each file still without its other chip's, by the pair's name.
  std::array<std::map<std::string, std::size_t>, 2> waiting;
  for (const RunInput& input : inputs) {
    const unsigned chip = is_file(input) ? chip_of(input.path) : 0;
    if (chip != 0) {
      const std::string pair = pair_name(input.path);
      std::map<std::string, std::size_t>& others = waiting[2 - chip];
      if (const auto partner = others.find(pair); partner != others.end()) {
        join(paired[partner->second], input.path, chip);
        others.erase(partner);
        continue;
      }
      waiting[chip - 1].emplace(pair, paired.size());
    }
    paired.push_back({input, {}, is_file(input) ? vgm_name(input.path) : std::string()});
  }
  return paired;
}

std::string vgm_name(const std::string& psg) {
  if (!has_psg_name(psg)) return psg + ".vgm";
  const std::string base = psg.substr(0, psg.size() - kPsgEnding);
  return base + (psg.ends_with(".psg") ? ".vgm" : ".VGM");
}

std::string vgm_title(const std::string& output) {
  const std::size_t slash = output.find_last_of(system_file::kSeparators);
  const std::string name = slash == std::string::npos ? output : output.substr(slash + 1);
  return name.substr(0, name.size() - std::string_view(".vgm").size());
}
