#include "ay/chip.h"

namespace ay {

Chip::Chip(const ChipSettings& settings) : settings_(settings) {}

void Chip::write(std::uint8_t reg, std::uint8_t value) {
  if (reg < registers_.size()) registers_[reg] = value;
}

void Chip::set_muted(int channel, bool muted) {
  if (channel >= 0 && channel < 3) muted_[static_cast<std::size_t>(channel)] = muted;
}

void Chip::render_add(std::span<float>, const std::array<float, 3>&, const std::array<float, 3>&) {}

}  // namespace ay
