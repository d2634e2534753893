#pragma once
// A file that takes the name of a VGM output while --to-vgm writes it, put
// there just before the temporary file is moved into place: without --force
// it is kept and the run fails; with --force it is replaced. One check, run
// by the test suite and, for Windows, by a program of its own under Wine.

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "convert/report_output.h"
#include "driver/run.h"
#include "io/file_system.h"
#include "io/replacing_file.h"

namespace no_replace_check {

inline const std::string kTheirs = "a file that someone else wrote";

inline void write_theirs(const std::string& path) {
  std::ofstream(file_system_path(path), std::ios::binary) << kTheirs;
}

inline std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::set<std::string> names_in(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// One run of --to-vgm on folder/x.psg, with a file put at folder/x.vgm just
// before the move; what went wrong, or an empty string.
inline std::string run_once(const std::filesystem::path& folder, bool force) {
  static const char kPsg[] = {'P', 'S', 'G', 0x1A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '\xFF', 7, 0x38, '\xFF', 8, 15};
  std::filesystem::remove(folder / "x.vgm");
  std::ofstream(folder / "x.psg", std::ios::binary).write(kPsg, sizeof kPsg);
  const std::string input = generic_utf8_path(folder / "x.psg");
  std::vector<const char*> argv{"tickdump", "--to-vgm"};
  if (force) argv.push_back("--force");
  argv.push_back(input.c_str());
  set_before_placing_hook(write_theirs);
  std::string report;
  int status = 0;
  {
    ReportCapture capture;
    status = run_tickdump(static_cast<int>(argv.size()), argv.data());
    report = capture.text();
  }
  set_before_placing_hook(nullptr);
  const std::string kept = "x.vgm exists: not replaced (--force replaces it)\n";
  const std::string vgm = read_all(folder / "x.vgm");
  if (names_in(folder) != std::set<std::string>{"x.psg", "x.vgm"}) return "files other than x.psg and x.vgm are left";
  if (!force && (status != 1 || !report.ends_with(kept))) return "not refused: " + report;
  if (!force && vgm != kTheirs) return "the file put at x.vgm was replaced";
  if (force && (status != 0 || vgm.rfind("Vgm ", 0) != 0)) return "--force did not replace the file: " + report;
  return {};
}

inline std::string run(const std::filesystem::path& folder) {
  std::string failure = run_once(folder, false);
  if (failure.empty()) failure = run_once(folder, true);
  return failure;
}

}  // namespace no_replace_check
