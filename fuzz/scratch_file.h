// The scratch file of one fuzzing process: `<temp>/<stem>_<pid>.mdb`,
// removed with any journal beside it when the process ends.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace fuzz {

inline const std::string& ScratchFile(std::string_view stem) {
  struct Scratch {
    std::string path;
    ~Scratch() {
      std::error_code ignored;
      std::filesystem::remove(path, ignored);
      std::filesystem::remove(path + "-journal", ignored);
    }
  };
  static const Scratch scratch{(std::filesystem::temp_directory_path() /
                                (std::string(stem) + "_" + std::to_string(::getpid()) + ".mdb"))
                                   .string()};
  return scratch.path;
}

}  // namespace fuzz
