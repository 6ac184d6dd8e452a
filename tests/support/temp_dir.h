// A private folder for a test's files, removed with everything in it when the test ends.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

namespace plaitrex::test {

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "plaitrex-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A file's size and a hash of its bytes (FNV-1a), read a piece at a time: enough to tell two
// versions apart, and short to show when they differ, however large the file.
inline std::string SizeAndHash(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::uint64_t hash = 0xcbf29ce484222325u;
    std::uint64_t size = 0;
    char piece[1 << 16];
    while (in.read(piece, sizeof piece) || in.gcount() > 0) {
        for (std::streamsize i = 0; i < in.gcount(); ++i) {
            hash = (hash ^ static_cast<unsigned char>(piece[i])) * 0x100000001b3u;
        }
        size += static_cast<std::uint64_t>(in.gcount());
    }
    std::ostringstream shown;
    shown << size << " bytes, hash " << std::hex << hash;
    return shown.str();
}

// What a folder holds: each entry's name, with its kind, permission bits, and the size and
// hash of its bytes (those of a regular file). Two snapshots are equal only when no file came,
// went or changed in the least.
inline std::map<std::string, std::string> FolderContents(const std::filesystem::path& folder) {
    std::map<std::string, std::string> contents;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const auto status = entry.symlink_status();
        const bool regular = status.type() == std::filesystem::file_type::regular;
        contents[entry.path().filename().string()] =
            std::to_string(static_cast<int>(status.type())) + " " +
            std::to_string(static_cast<unsigned>(status.permissions())) + ": " +
            (regular ? SizeAndHash(entry.path().string()) : "");
    }
    return contents;
}

}  // namespace plaitrex::test
