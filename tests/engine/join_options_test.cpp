#include "engine/join_options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace plaitrex {
namespace {

// A field must read the way the window has always read it, not the way strtod does.
TEST(LeadingNumber, ReadsTheNumberATextBeginsWith) {
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"2", 2},           {"12abc", 12}, {".5", 0.5},   {"1 2", 12},
        {"1,000", 1},       {"", 0},       {"abc", 0},    {" \t\n7", 7},
        {"+7", 7},          {"-3", -3},    {"-.5", -0.5}, {"5.", 5},
        {"1.2.3", 1.2},     {"$5", 0},     {".", 0},      {"-", 0},
        {"1e3", 1000},      {"1E3", 1000}, {"1D2", 100},  {"1d-2", 0.01},
        {"-2.5e-1", -0.25}, {"2 e 1", 20}, {"1e", 1},     {"1e+", 1},
        {"1ex", 1},         {"&H1F", 31},  {"&hff", 255}, {"&O17", 15},
        {"&o78", 7},        {"&H", 0},     {"&Hg", 0},    {"& H1", 1},
        {"-&H10", 0},       {"1e-400", 0}, {"12\r3", 12},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(LeadingNumber(c.text), c.value) << c.text;
    EXPECT_TRUE(std::isinf(LeadingNumber("1e999")));
}

// Beyond a double's range the digits and the exponent together decide: tiny reads as 0, huge
// as infinity, and the sign stays.
TEST(LeadingNumber, ReadsTheMagnitudeOfLongDigitStrings) {
    const std::string zeros(330, '0'), many(400, '0');
    const struct {
        std::string text;
        double value;
    } cases[] = {
        {"0." + zeros + "1", 0},
        {"-0." + zeros + "1", -0.0},
        {"1" + many + "e-50", HUGE_VAL},
        {"-1" + many + "e-50", -HUGE_VAL},
        {"1" + many + "e-380", 1e20},
        {"0." + zeros + "1e400", 1e69},
        {"1" + many, HUGE_VAL},
        {"1e-99999999999999999999", 0},
        {"1e99999999999999999999", HUGE_VAL},
        {"0." + zeros + "1e99999999999999999999", HUGE_VAL},
        {"1" + many + "e-99999999999999999999", 0},
        // thousands of digits against an exponent of twenty digits, both ways
        {"1" + std::string(5000, '0') + "e-99999999999999999999", 0},
        {"0." + std::string(5000, '0') + "1e99999999999999999999", HUGE_VAL},
        {"1" + std::string(5000, '0') + "e99999999999999999999", HUGE_VAL},
        {"0." + std::string(5000, '0') + "1e-99999999999999999999", 0},
        {"1" + std::string(5000, '0') + "e-4990", 1e10},
    };
    for (const auto& c : cases) {
        const double value = LeadingNumber(c.text);
        EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        EXPECT_EQ(std::signbit(value), std::signbit(c.value)) << c.text;
    }
}

// Halves go to the even neighbour, and anything outside 16 bits is refused, not wrapped.
TEST(FieldInteger, RoundsHalfToEven) {
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {"2", 2},           {"2.5", 2},        {"3.5", 4},       {"-2.5", -2},
        {"-3", -3},         {" 7", 7},         {"", 0},          {"0.5", 0},
        {"1.5", 2},         {"2.4", 2},        {"32767", 32767}, {"-32768", -32768},
        {"32767.4", 32767}, {"&H7FFF", 32767},
    };
    for (const auto& c : cases) EXPECT_EQ(FieldInteger(c.text), c.value) << c.text;
}

TEST(FieldInteger, RefusesNumbersOutsideSixteenBits) {
    for (const char* text : {"32768", "-32769", "40000", "32767.5", "1e999", "&HFFFF"}) {
        EXPECT_THROW(FieldInteger(text), std::overflow_error) << text;
    }
}

// The count goes in front of the last "." of the file's name; a folder's dot is never taken,
// and a name without one (but a leading one) gets the count at its end.
TEST(DeriveOutputFileName, InsertsMergeAndTheCountBeforeTheLastDotOfTheName) {
    const struct {
        const char* path;
        const char* count;
        const char* proposal;
    } cases[] = {
        {"/data/list.txt", "2", "/data/listMerge2.txt"},
        {"/data/archive.tar.gz", "3", "/data/archive.tarMerge3.gz"},
        {"/data/list.", "2", "/data/listMerge2."},
        {"list.txt", "2", "listMerge2.txt"},
        {"/data/my.dir/notes", "2", "/data/my.dir/notesMerge2"},
        {"/home/u/.config/app/list", "2", "/home/u/.config/app/listMerge2"},
        {"/data/my.dir/list.txt", "2", "/data/my.dir/listMerge2.txt"},
        {"notes", "2", "notesMerge2"},
        {"/data/.bashrc", "2", "/data/.bashrcMerge2"},
        {".bashrc", "2", ".bashrcMerge2"},
        {"/data/.config.ini", "2", "/data/.configMerge2.ini"},
        {"./notes", "2", "./notesMerge2"},
        {"/", "2", "/Merge2"},
        {"", "2", "Merge2"},
        {"list.txt", "0", "listMerge0.txt"},
        {"list.txt", "", "listMerge0.txt"},
        {"list.txt", "abc", "listMerge0.txt"},
        {"list.txt", "-3", "listMerge-3.txt"},
        {"list.txt", "2.4", "listMerge2.txt"},
        {"list.txt", "2.5", "listMerge3.txt"},
        {"list.txt", "-2.5", "listMerge-3.txt"},
        {"list.txt", "-0.2", "listMerge0.txt"},
        {"list.txt", "12abc", "listMerge12.txt"},
        {"list.txt", "40000", "listMerge40000.txt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DeriveOutputFileName(c.path, c.count), c.proposal) << c.path << " " << c.count;
    }
}

// "inf" never reaches a path: a count beyond a double's range is refused as a field out of
// range is.
TEST(DeriveOutputFileName, RefusesACountBeyondTheRangeOfANumber) {
    for (const std::string& count :
         {std::string("1e999"), std::string("-1e400"), "1" + std::string(400, '0') + "e-50"}) {
        EXPECT_THROW(DeriveOutputFileName("list.txt", count), std::overflow_error) << count;
    }
    EXPECT_EQ(DeriveOutputFileName("list.txt", "0." + std::string(330, '0') + "1"),
              "listMerge0.txt");
}

}  // namespace
}  // namespace plaitrex
