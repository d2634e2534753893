/*
 * Formats the report lines of a conversion to VGM; names are escaped even for a file converted
 * alone, so a newline in one cannot start a second line.
 */
#include "driver/report_to_vgm.h"

#include "convert/escaped_path.h"
#include "convert/report_output.h"

void print_pair_name(const std::string& first, const std::string& second) {
  say("== %s + %s ==\n", escaped_path(first).c_str(), escaped_path(second).c_str());
}

void print_psg_failure(const std::string& path, const std::string& why) {
  // Unlike the path, why is printed unescaped.
  say("cannot convert %s: %s\n", escaped_path(path).c_str(), why.c_str());
}

void print_output_kept(const std::string& output) {
  say("%s exists: not replaced (--force replaces it)\n", escaped_path(output).c_str());
}

void print_vgm_written(const std::string& output) { say("wrote %s\n", escaped_path(output).c_str()); }
