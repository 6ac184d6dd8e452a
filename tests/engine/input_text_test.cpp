#include "engine/input_text.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace plaitrex {
namespace {

using test::TempDir;
using test::WriteFile;

class LoadInputTextTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string text = "earlier text";
    std::int64_t length = 12;
};

// Reading UTF-8 must be binary: no byte is converted, dropped or taken as the end of the file,
// also where it is not UTF-8.
// A UTF-8 text (more valid characters than stray bytes) is held as it is, stray bytes and all.
TEST_F(LoadInputTextTest, HoldsEveryByteOfTheFile) {
    const std::string bytes(
        "a\r\nb\0c\x1A"
        "d\n\xE9\xFF\r\n\r\rlast \xC3\xA9\xC3\xA8\xC3\xAA",
        26);
    WriteFile(dir / "in.txt", bytes);
    EXPECT_TRUE(LoadInputText(dir / "in.txt", text, length));
    EXPECT_EQ(text, bytes);
    EXPECT_EQ(length, 26);
}

// Meant for a child process: loads the file with 1 GiB of address space, prints how the load
// failed and what it left, and exits 0; exits 1 when the load did not fail.
[[noreturn]] void LoadUnderAddressLimit(const std::string& path, std::string& text,
                                        std::int64_t& length) {
    const rlimit limit{rlim_t{1} << 30, rlim_t{1} << 30};
    ::setrlimit(RLIMIT_AS, &limit);
    try {
        LoadInputText(path, text, length);
    } catch (const NotEnoughMemory& failure) {
        std::fprintf(stderr, "%s;%s;%lld", failure.what(), text.c_str(),
                     static_cast<long long>(length));
        std::_Exit(0);
    }
    std::_Exit(1);
}

// A file larger than the memory the program may take fails the load saying so in words, not a
// C++ exception's name, and leaves what was loaded as it was.
TEST_F(LoadInputTextTest, AFileBeyondTheMemoryLimitFailsSayingSo) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer needs more address space than the limit leaves";
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
    GTEST_SKIP() << "a sanitizer needs more address space than the limit leaves";
#endif
#endif
    { std::ofstream create(dir / "huge.txt"); }
    std::filesystem::resize_file(dir / "huge.txt", std::uintmax_t{4} << 30);  // sparse
    EXPECT_EXIT(LoadUnderAddressLimit(dir / "huge.txt", text, length), ::testing::ExitedWithCode(0),
                ("not enough memory to load " + (dir / "huge.txt") + ";earlier text;12").c_str());
}

// Large texts take another road to their memory; the bytes must be the same.
TEST_F(LoadInputTextTest, HoldsALargeFileExactly) {
    std::string bytes;
    for (int i = 0; bytes.size() < (5u << 20); ++i) bytes += std::to_string(i) + "\r\n";
    WriteFile(dir / "big.txt", bytes);
    EXPECT_TRUE(LoadInputText(dir / "big.txt", text, length));
    EXPECT_EQ(text, bytes);
    EXPECT_EQ(length, static_cast<std::int64_t>(bytes.size()));
    EXPECT_EQ(text.capacity(), bytes.size());
}

TEST_F(LoadInputTextTest, AnEmptyFileLeavesTheTextAndTheNextLoadWorks) {
    WriteFile(dir / "empty.txt", "");
    EXPECT_FALSE(LoadInputText(dir / "empty.txt", text, length));
    EXPECT_EQ(length, 0);
    EXPECT_EQ(text, "earlier text");
    WriteFile(dir / "next.txt", "x\r\n");
    EXPECT_TRUE(LoadInputText(dir / "next.txt", text, length));
    EXPECT_EQ(text, "x\r\n");
    EXPECT_EQ(length, 3);
}

// A failed load reports the system's reason and leaves what was loaded before.
TEST_F(LoadInputTextTest, FailuresCarryTheReasonAndChangeNothing) {
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const struct {
        std::string path;
        std::error_code error;
    } cases[] = {
        {dir / "missing.txt", {ENOENT, std::generic_category()}},
        {dir.path().string(), {EISDIR, std::generic_category()}},
        {dir / "missing/in.txt", {ENOENT, std::generic_category()}},
        {dir / "fifo", NotARegularFile()},  // refused at once, not left waiting for a writer
        {"/dev/null", NotARegularFile()},
    };
    for (const auto& c : cases) {
        try {
            LoadInputText(c.path, text, length);
            ADD_FAILURE() << c.path << " loaded";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code(), c.error) << c.path;
            EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos) << e.what();
        }
        EXPECT_EQ(text, "earlier text");
        EXPECT_EQ(length, 12);
    }
}

// A load is read a piece at a time and told how far it is; a cancel, before it or between its
// pieces, leaves the text loaded before as it was.
TEST_F(LoadInputTextTest, ACancelKeepsTheTextLoadedBefore) {
    const std::string path = dir / "large.txt";
    WriteFile(path, std::string(20'000'000, 'x'));
    for (const bool before : {true, false}) {
        std::string text = "loaded before";
        std::int64_t length = 13;
        std::atomic<bool> cancel{before};
        std::vector<std::int64_t> told;
        const auto progress = [&](std::int64_t done, std::int64_t total) {
            EXPECT_EQ(total, 20'000'000);
            told.push_back(done);
            if (done > 0) cancel = true;
        };
        EXPECT_THROW(LoadInputText(path, text, length, nullptr, progress, &cancel), RunCancelled);
        EXPECT_EQ(text, "loaded before");
        EXPECT_EQ(length, 13);
        if (!before) {
            EXPECT_EQ(told.back(), 256 << 10);  // heard before the second piece
        }
    }
}

// The memory of a large load is made ready as the reading reaches it, not all before: the bar
// moves from the first piece on, and a cancel is heard between any two pieces.
TEST_F(LoadInputTextTest, TheMemoryOfALargeLoadIsMadeReadyAsItIsRead) {
    const std::string path = dir / "sparse.txt";
    std::filesystem::resize_file((WriteFile(path, ""), path), 100 << 20);
    std::atomic<bool> cancel{false};
    std::vector<std::int64_t> told;
    const auto progress = [&](std::int64_t done, std::int64_t) {
        told.push_back(done);
        if (told.size() == 2) cancel = true;
    };
    EXPECT_THROW(LoadInputText(path, text, length, nullptr, progress, &cancel), RunCancelled);
    EXPECT_EQ(told, (std::vector<std::int64_t>{0, 256 << 10}));
    EXPECT_EQ(text, "earlier text");
    told.clear();
    cancel = false;
    const auto count = [&](std::int64_t done, std::int64_t) { told.push_back(done); };
    ASSERT_TRUE(LoadInputText(path, text, length, nullptr, count, &cancel));
    ASSERT_EQ(told.size(), std::size_t{400});
    for (std::size_t i = 0; i < told.size(); ++i) EXPECT_EQ(told[i], i * (256 << 10));
    EXPECT_EQ(length, 100 << 20);
}

// Any write since the load is seen, also one of the same size whose writer set the
// modification time back (an edit in place with dd, then touch -r).
TEST_F(LoadInputTextTest, TheIdentityMovesWithAnyWrite) {
    const std::string path = dir / "list.txt";
    WriteFile(path, "abc\n");
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    const std::optional<FileIdentity> loaded = IdentityOf(path);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // past the clock's tick
    WriteFile(path, "xyz\n");
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_NE(IdentityOf(path), loaded);
}

TEST(LoadedText, IsTheFirstInputLengthCharacters) {
    EXPECT_EQ(LoadedText("abcdef", 3), "abc");
    EXPECT_EQ(LoadedText("abcdef", 0), "");
    EXPECT_EQ(LoadedText("abcdef", -1), "");
    EXPECT_EQ(LoadedText("abc", 10), "abc");
}

}  // namespace
}  // namespace plaitrex
