#include "ay/noise.h"

#include <array>

namespace ay {

namespace {

// A shift is linear over GF(2): a 17x17 bit matrix, kept as the images of the
// 17 one-bit states. The table holds the matrices of 2^k shifts, k = 0..16,
// each the square of the one before.
using Matrix = std::array<std::uint32_t, 17>;

std::uint32_t apply(const Matrix& matrix, std::uint32_t state) {
  std::uint32_t result = 0;
  for (std::size_t bit = 0; bit < matrix.size(); ++bit) {
    if ((state >> bit) & 1u) result ^= matrix[bit];
  }
  return result;
}

Matrix one_shift() {
  Matrix matrix{};
  for (std::size_t bit = 0; bit < matrix.size(); ++bit) {
    const std::uint32_t state = 1u << bit;
    matrix[bit] = (state >> 1) | (((state ^ (state >> 3)) & 1u) << 16);
  }
  return matrix;
}

Matrix squared(const Matrix& matrix) {
  Matrix result{};
  for (std::size_t bit = 0; bit < matrix.size(); ++bit) result[bit] = apply(matrix, matrix[bit]);
  return result;
}

const std::array<Matrix, 17>& power_of_two_shifts() {
  static const std::array<Matrix, 17> table = [] {
    std::array<Matrix, 17> powers{};
    powers[0] = one_shift();
    for (std::size_t k = 1; k < powers.size(); ++k) powers[k] = squared(powers[k - 1]);
    return powers;
  }();
  return table;
}

}  // namespace

void NoiseRegister::advance(std::uint64_t shifts) {
  // 2^17 - 1 shifts bring every non-zero state back to itself.
  const std::uint64_t remaining = shifts % kPeriod;
  const auto& powers = power_of_two_shifts();
  for (std::size_t k = 0; k < powers.size(); ++k) {
    if ((remaining >> k) & 1u) state_ = apply(powers[k], state_);
  }
}

}  // namespace ay
