#include "engine/input_text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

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

// Reading must be binary: no byte is converted, dropped or taken as the end of the file.
TEST_F(LoadInputTextTest, HoldsEveryByteOfTheFile) {
    const std::string bytes(
        "a\r\nb\0c\x1A"
        "d\n\xE9\xFF\r\n\r\rlast",
        18);
    WriteFile(dir / "in.txt", bytes);
    EXPECT_TRUE(LoadInputText(dir / "in.txt", text, length));
    EXPECT_EQ(text, bytes);
    EXPECT_EQ(length, 18);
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
        int error;
    } cases[] = {
        {dir / "missing.txt", ENOENT},
        {dir.path().string(), EISDIR},
        {dir / "missing/in.txt", ENOENT},
        {dir / "fifo", EINVAL},  // refused at once, not left waiting for a writer
    };
    for (const auto& c : cases) {
        try {
            LoadInputText(c.path, text, length);
            ADD_FAILURE() << c.path << " loaded";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code().value(), c.error) << c.path;
            EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos) << e.what();
        }
        EXPECT_EQ(text, "earlier text");
        EXPECT_EQ(length, 12);
    }
}

TEST(LoadedText, IsTheFirstInputLengthCharacters) {
    EXPECT_EQ(LoadedText("abcdef", 3), "abc");
    EXPECT_EQ(LoadedText("abcdef", 0), "");
    EXPECT_EQ(LoadedText("abcdef", -1), "");
    EXPECT_EQ(LoadedText("abc", 10), "abc");
}

}  // namespace
}  // namespace plaitrex
