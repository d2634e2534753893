#pragma once
// A file written under a temporary name beside its final path, which takes
// the final name only once it is complete: whatever stops a run, a file under
// the final name is either the previous one or a whole new one.
//
// The temporary file is created exclusively, with a name no other run picks
// (a dot, the final name, the process id and a random number), and with the
// permissions a plain create gives (0666 less the umask). Renaming it over
// the final name replaces a symbolic link there rather than writing through
// it, as mv does. While it exists, the temporary file is on the list that a
// signal handler removes (cleanup_list.h).
//
// Windows: the same, through the UTF-16 API, except that an interrupted run
// may leave its temporary file behind (an open file cannot be removed there).

#include <cstdint>
#include <span>
#include <string>

// Tests only: called with the final name just before place_without_replacing
// moves a file there, so that a test can create a file in that moment.
using BeforePlacingHook = void (*)(const std::string& final_path);
void set_before_placing_hook(BeforePlacingHook hook);

class ReplacingFile {
 public:
  // Creates the temporary file; on failure, error() tells why.
  explicit ReplacingFile(std::string final_path);
  // Removes the temporary file unless it has replaced the final one.
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Each returns false on the first failure, which error() keeps; later calls do nothing.
  bool write(std::span<const std::uint8_t> bytes);
  bool close();
  // False, with EISDIR, when a directory holds the final name.
  bool check_final_name();
  // Renames the closed file over the final name.
  bool replace();
  // Renames the closed file to the final name unless something holds that
  // name by then, which fails with EEXIST and leaves it alone; the file
  // system decides, not a look beforehand.
  bool place_without_replacing();

  int error() const { return error_; }
  const std::string& final_path() const { return final_path_; }

 private:
  bool fail(int error);
  void remove_temporary();
  // The temporary name no longer names this run's file: renamed, removed or never created.
  void forget_temporary();

  std::string final_path_;
  std::string temporary_path_;
  int fd_ = -1;
  int error_ = 0;
  int cleanup_slot_ = -1;  // on the list the signal handler reads
};
