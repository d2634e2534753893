#include "driver/run.h"

#include "driver/output_names.h"
#include "driver/pipeline.h"
#include "driver/report.h"
#include "io/input_file.h"
#include "psg/writer.h"

int run_tickdump(int argc, const char* const* argv, ConversionState& state) {
  if (argc < 2) {
    print_usage();
    return 1;
  }
  const char* input_path = argv[1];
  build_output_names(state, input_path);
  const LoadResult loaded = load_input(state.file_bytes, input_path);
  if (loaded.status != LoadStatus::loaded) {
    print_load_failure(input_path, loaded);
    return 1;
  }
  PsgFiles files;
  return convert_loaded(state, files);
}
