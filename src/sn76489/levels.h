#pragma once

#include <array>

namespace sn76489 {

// A voice's amplitude at attenuations 0-15: 2 dB a step, 15 off.
inline constexpr std::array<float, 16> kAmplitudes{
    1.0f,         0.794328235f, 0.630957344f, 0.501187234f,  0.398107171f,  0.316227766f,
    0.251188643f, 0.199526231f, 0.158489319f, 0.125892541f,  0.1f,          0.0794328235f,
    0.0630957344f, 0.0501187234f, 0.0398107171f, 0.0f};

}  // namespace sn76489
