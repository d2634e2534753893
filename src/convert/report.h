#pragma once
// Every line of the report, one function per kind of line, with the figures
// they show worked out beside them. Names are shown escaped (escaped_path.h)
// and the lines go where report_output.h sends them: standard output, or a
// file's capture in a run of several at once. The words of --help are in
// help.h. May include the core, the stages' results (vgm, psg, slicer) and
// the inputs' (io).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "core/conversion_state.h"
#include "io/input_file.h"
#include "io/input_paths.h"
#include "psg/retune.h"
#include "slicer/timing_figures.h"
#include "vgm/commands.h"

// "cannot open PATH: reason" or "cannot read PATH: reason".
void print_load_failure(const std::string& path, const LoadResult& result);
void print_folder_failure(const std::string& path, const std::error_code& error);
// "skipped in FOLDER: 1 FIFO, 2 links to folders": what a folder listing left alone.
void print_skipped(const SkippedEntries& skipped);
// A gzip file with bytes after its last member.
void print_trailing_garbage();
// An input not converted because an earlier input of the run writes the same output.
void print_same_output(const std::string& path, const std::string& output, const std::string& earlier);
// An input of the run would be replaced before, or after, it is read.
void print_output_is_input(const std::string& path, const std::string& output);
void print_not_vgm();
// The version, rate, clock (with its warning) and chip-mode lines.
void print_header_report(const ConversionState& state);
void print_estimate(double frame_period);
// After the slicing walk: what the retuning of periods did, when there was
// one (an SSG, or options.target_clock); nothing otherwise. For an SN76489,
// what its mapping onto the AY approximated.
void print_retuning(const ConversionState& state, const RetuneCounts& counts);
// The period the frames are cut at when --rate gives it in place of the estimate.
void print_rate_used(double frame_period);
// The words after "timing of chip N: " for one chip (the web page shows them too).
std::string chip_timing_words(const TimingFigures& figures, std::size_t chip);
// One line per chip in use: where its writes land against their time in the
// log, the writes left out, and the PSG's length against the log's.
void print_timing(const TimingFigures& figures, bool dual);
// The unknown-opcode line, when the walk stopped at one; nothing otherwise.
void print_walk_stop(const ConversionState& state, vgm::WalkStop stop);
void print_write_failure(const std::string& path, int error);
// A compact output's size against the plain stream's, both with the preamble.
void print_compact_size(const std::string& path, std::uint64_t written, std::uint64_t plain);
// Why the log's source is not converted (SourceKind::refusal).
void print_source_refusal(const char* line);
// A line an output format adds to the report (OutputFigures::notes).
void print_format_note(const std::string& note);
void print_done();
// In a run over several files: "== PATH ==" before each file's report, and
// the counts at the end.
void print_input_name(const std::string& path);
// ssg_only: the files that hold no AY-3-8910 write but an SSG, told of when there are any.
void print_summary(unsigned converted, unsigned failed, unsigned ssg_only = 0);
void print_out_of_memory();
void print_bad_command_line();
// What is wrong with an argument, in one line.
void print_command_line_error(const std::string& error);

// For a log with no AY-3-8910 whose header names a chip an option converts:
// one sentence that names the chip, in the words of the hint line the
// report prints for it (the web page shows it on the file's card).
std::string ssg_source_sentence(std::string_view opn_chip);
std::string sn76489_source_sentence();
