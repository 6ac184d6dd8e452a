#include "engine/line_ends.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

namespace plaitrex {
namespace {

constexpr std::size_t kMapEdge = std::size_t{64} << 10;  // where the map's second block begins

// The map of a text as a load notes it: pieces of piece bytes each, the last shorter.
LineEndMap MapOf(std::string_view text, std::size_t piece) {
    LineEndMap map;
    for (std::size_t at = 0; at < text.size(); at += piece) map.Take(text.substr(at, piece));
    return map;
}

// A loaded text sets the line-end rule only when its line ends leave no doubt; the block scan
// must see a CR LF and a lone LF across a block's edge as well as inside one, and across the
// edge of a piece taken.
TEST(LineEndMap, TellsTheKindsOnlyWhenTheTextLeavesNoDoubt) {
    const std::string filler(63, 'x');  // puts the next byte at the end of a 64-byte block
    const std::string cr = "\r";
    const struct {
        std::string text;
        std::optional<LineEnds> found;
    } cases[] = {
        {"", std::nullopt},
        {"no line end", std::nullopt},
        {"a\nb\n", LineEnds::LF},
        {"a\n", LineEnds::LF},
        {"a\r\nb\r\n", LineEnds::CR},
        {"a\rb\r", LineEnds::CR},
        {"a\r\r\nb", LineEnds::CR},
        {"a\nb\r\n", std::nullopt},  // a lone LF before the first CR
        {"a\r\nb\n", std::nullopt},  // one after it
        {"a\rb\n", std::nullopt},
        {"a\n\r", std::nullopt},
        {cr + filler + "\n", std::nullopt},
        {cr + std::string(62, 'x') + "\r\n" + filler + "\r\n", LineEnds::CR},
        {cr + filler + std::string(64, 'y') + "\n", std::nullopt},
        {cr + std::string(62, 'x') + "\r" + "\n" + std::string(200, 'z'), LineEnds::CR},
        {cr + std::string(63, 'x') + "\r" + "\n" + std::string(200, 'z'), LineEnds::CR},
        {cr + std::string(64, 'x') + "\n\r" + std::string(200, 'z'), std::nullopt},
        {std::string(1000, 'x') + "\n" + std::string(1000, 'x'), LineEnds::LF},
        {std::string(1000, 'x') + "\r" + std::string(1000, 'x') + "\n", std::nullopt},
        // across the edge of a block of the map
        {std::string(kMapEdge - 1, 'x') + "\r\n", LineEnds::CR},
        {std::string(kMapEdge - 1, 'x') + "\r\n\n", std::nullopt},
        {cr + std::string(kMapEdge - 1, 'x') + "\n", std::nullopt},
        {std::string(kMapEdge, 'x') + "\n", LineEnds::LF},
    };
    for (const auto& c : cases) {
        for (std::size_t cut = 1; cut <= c.text.size() && cut < 300; ++cut) {
            EXPECT_EQ(MapOf(c.text, cut).Kinds(), c.found)
                << ::testing::PrintToString(c.text) << cut;
        }
    }
}

// A look for a line end through the map finds what a look through the text finds, wherever
// the line ends lie against the map's blocks and however the text was taken.
TEST(LineEndMap, FindsWhatTheTextHolds) {
    std::string text(3 * kMapEdge + 100, 'x');
    const std::size_t crs[] = {0, kMapEdge - 1, 2 * kMapEdge + 7};
    const std::size_t lfs[] = {kMapEdge, kMapEdge + 1, 3 * kMapEdge + 99};
    for (const std::size_t at : crs) text[at] = '\r';
    for (const std::size_t at : lfs) text[at] = '\n';
    std::vector<std::size_t> froms = {1, 2 * kMapEdge, text.size() - 1, text.size()};
    for (const std::size_t at : crs) froms.insert(froms.end(), {at, at + 1});
    for (const std::size_t at : lfs) froms.insert(froms.end(), {at, at + 1});
    for (const std::size_t piece : {std::size_t{1000}, kMapEdge, text.size()}) {
        const LineEndMap map = MapOf(text, piece);
        EXPECT_EQ(map.Size(), text.size());
        for (const char lineEnd : {'\r', '\n'}) {
            for (const std::size_t from : froms) {
                EXPECT_EQ(map.Find(text, lineEnd, from), text.find(lineEnd, from))
                    << piece << " " << int{lineEnd} << " " << from;
            }
        }
    }
    EXPECT_EQ(LineEndMap().Kinds(), std::nullopt);
    EXPECT_EQ(LineEndMap().Find("", '\n', 0), std::string_view::npos);
}

}  // namespace
}  // namespace plaitrex
