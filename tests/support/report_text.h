#pragma once
// The report lines the tests expect, in one place.

#include <string>

namespace report_text {

// The header report of the test builder's files: version 1.51, 50 Hz, one
// chip at 1,773,400 Hz, without the chip-mode line.
inline const std::string kHeader =
    "VGM 1.51 file found\n"
    "frame rate = 50 Hz\n"
    "AY-3-8910 clock = 1773400 Hz\n";
inline const std::string kSingle = "Chip mode: single\n";
inline const std::string kDual = "Chip mode: dual\n";
inline const std::string kEstimate50Hz = "estimated frame rate = 882.0 samples [50.000 Hz]\n";
inline const std::string kEstimate60Hz = "estimated frame rate = 735.0 samples [60.000 Hz]\n";
inline const std::string kNoEstimate = "estimated frame rate = -nan samples [-nan Hz]\n";
inline const std::string kDone = "done\n";
inline const std::string kNotVgm = "not a vaild VGM file!\n";
inline const std::string kUsage = "usage: tickdump input.psg\n";

// Everything a single-chip file at 50 Hz reports but the last line.
inline const std::string kSingle50Hz = kHeader + kSingle + kEstimate50Hz;

inline std::string unknown_opcode(const std::string& opcode, const std::string& offset) {
  return "unknown opcode " + opcode + " at offset " + offset + "!\n";
}

inline std::string report_write_failure(const std::string& reason) {
  return "tickdump: cannot write the report: " + reason + "\n";
}

}  // namespace report_text
