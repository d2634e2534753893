#pragma once
// The report lines of --to-vgm, beside those of the conversion of VGM logs
// (report.h), which it shares for what both meet: a file that cannot be
// read, an output that an earlier input writes, a failed write, the name
// line and the summary. Names are shown escaped (escaped_path.h).

#include <string>

// "== song.1.psg + song.2.psg ==": the two PSG files of one VGM file.
void print_pair_name(const std::string& first, const std::string& second);
// "cannot convert song.psg: why", for a PSG file that holds no whole song.
void print_psg_failure(const std::string& path, const std::string& why);
// "song.vgm exists: not replaced (--force replaces it)".
void print_output_kept(const std::string& output);
// "wrote song.vgm".
void print_vgm_written(const std::string& output);
