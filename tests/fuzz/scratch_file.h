// The file a fuzz target writes for every input: in memory where the system offers a folder for
// it, named for the target and the process, and removed when the fuzzer ends.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace plaitrex::fuzz {

class ScratchFile {
public:
    explicit ScratchFile(const std::string& target)
        : path_((std::filesystem::is_directory("/dev/shm")
                     ? std::string("/dev/shm")
                     : std::filesystem::temp_directory_path().string()) +
                "/plaitrex-" + target + "-" + std::to_string(getpid())) {}
    ~ScratchFile() { std::remove(path_.c_str()); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const std::string& Path() const { return path_; }
    std::string Read() const {
        std::ifstream in(path_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::string path_;
};

}  // namespace plaitrex::fuzz
