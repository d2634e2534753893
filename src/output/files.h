#pragma once
// The outputs on disk, of any format: each written under a temporary name
// and renamed into place whole, all of a conversion's or none.

#include <deque>
#include <string>

#include "output/outputs.h"
#include "output/sink.h"

namespace output {

class FileSink;

}  // namespace output

// The output files of a run, open while the streams are encoded into them.
// Each is written under a temporary name beside its final one, and close_all
// gives them their final names, all of them or none: every file is complete
// and every final name free of a directory before the first is renamed. On a
// failure the temporary files are removed and the files under the final
// names are those from before the run.
class OutputFiles final : public Outputs {
 public:
  OutputFiles();
  ~OutputFiles() override;
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;

  OutputSink& open(const std::string& name) override;
  std::optional<OutputFailure> close_all() override;

 private:
  std::deque<output::FileSink> files_;
};
