// Scratch files of one fuzzing process: `<temp>/<stem>_<pid>.mdb`, one per
// stem, each removed with any journal beside it when the process ends.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

namespace fuzz {

inline const std::string& ScratchFile(const std::string& stem) {
  struct Scratch {
    std::string path;
    ~Scratch() {
      std::error_code ignored;
      std::filesystem::remove(path, ignored);
      std::filesystem::remove(path + "-journal", ignored);
    }
  };
  static std::map<std::string, Scratch> files;
  Scratch& scratch = files[stem];
  if (scratch.path.empty())
    scratch.path = (std::filesystem::temp_directory_path() /
                    (stem + "_" + std::to_string(::getpid()) + ".mdb"))
                       .string();
  return scratch.path;
}

}  // namespace fuzz
