#include <gtest/gtest.h>

#include "Pieces.h"

namespace {

struct CustomSizeCase {
    const char* text;
    PieceSize expected;
};

std::string VerdictText(const PieceSize& size)
{
    switch (size.verdict) {
    case PieceSize::Verdict::accepted: return "accepted " + std::to_string(size.bytes);
    case PieceSize::Verdict::invalid: return "invalid";
    case PieceSize::Verdict::outOfRange: return "out of range";
    }
    return "?";
}

class CustomSizeRule : public testing::TestWithParam<CustomSizeCase> {};

TEST_P(CustomSizeRule, JudgesTheWholeText)
{
    EXPECT_EQ(VerdictText(CustomSizeFromText(CString(GetParam().text))), VerdictText(GetParam().expected))
        << "text: \"" << GetParam().text << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CustomSizeRule,
    testing::Values(
        CustomSizeCase{"123456", PieceSize::Accepted(123456)},
        CustomSizeCase{"999999999", PieceSize::Accepted(999999999)},
        CustomSizeCase{"0100000", PieceSize::Accepted(100000)}, CustomSizeCase{"100000", PieceSize::Accepted(100000)},
        // The length decides first, whatever the characters are.
        CustomSizeCase{"12345", kCustomSizeOutOfRange},
        CustomSizeCase{"1234567890", kCustomSizeOutOfRange},
        CustomSizeCase{"", kCustomSizeOutOfRange}, CustomSizeCase{"12a45", kCustomSizeOutOfRange},
        // Six to nine characters with one that is not an ASCII digit; nothing is trimmed.
        CustomSizeCase{"12a456", kCustomSizeInvalid}, CustomSizeCase{" 123456", kCustomSizeInvalid},
        CustomSizeCase{"123456 ", kCustomSizeInvalid}, CustomSizeCase{"+123456", kCustomSizeInvalid},
        CustomSizeCase{"-123456", kCustomSizeInvalid}, CustomSizeCase{"1,000,00", kCustomSizeInvalid},
        CustomSizeCase{"100000.5", kCustomSizeInvalid},
        CustomSizeCase{"12345\xd9\xa6", kCustomSizeInvalid},  // an Arabic-Indic six
        // Characters are counted, not bytes: two full-width digits are two characters.
        CustomSizeCase{"\xef\xbc\x91\xef\xbc\x92", kCustomSizeOutOfRange},
        CustomSizeCase{"1234\xd9\xa6", kCustomSizeOutOfRange},
        CustomSizeCase{"12345\xe9", kCustomSizeInvalid},  // a byte of another encoding, one character
        // All digits, but below the smallest size.
        CustomSizeCase{"099999", kCustomSizeOutOfRange}, CustomSizeCase{"000000", kCustomSizeOutOfRange},
        CustomSizeCase{"00050000", kCustomSizeOutOfRange}));

struct PieceNameCase {
    const char* path;
    long long number;
    const char* expected;
};

class PieceNames : public testing::TestWithParam<PieceNameCase> {};

TEST_P(PieceNames, FollowThePathWithADotAndAtLeastFourDigits)
{
    EXPECT_EQ(FormatPieceName(CString(GetParam().path), GetParam().number).str(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PieceNames,
    testing::Values(PieceNameCase{"P", 0, "P.0000"}, PieceNameCase{"P", 1, "P.0001"},
                    PieceNameCase{"/a/b.iso", 9999, "/a/b.iso.9999"},
                    PieceNameCase{"P", 10000, "P.10000"}, PieceNameCase{"P", 42949, "P.42949"},
                    PieceNameCase{"P", 123456789012, "P.123456789012"},
                    // A path is text, never a format.
                    PieceNameCase{"/tmp/a b/%s%d%n", 3, "/tmp/a b/%s%d%n.0003"}));

TEST(PieceSizes, PresetsAreTheFloppyAndZipCapacities)
{
    EXPECT_EQ(PresetPieceSize(SizeChoice::floppy720K), 730112u);
    EXPECT_EQ(PresetPieceSize(SizeChoice::floppy1200K), 1213952u);
    EXPECT_EQ(PresetPieceSize(SizeChoice::floppy1440K), 1457664u);
    EXPECT_EQ(PresetPieceSize(SizeChoice::zip100M), 100000000u);
    EXPECT_FALSE(PresetPieceSize(SizeChoice::custom));
    EXPECT_FALSE(PresetPieceSize(SizeChoice::none));
}

TEST(PieceSizes, CountIsTheQuotientPlusOne)
{
    EXPECT_EQ(PieceCount(3000000, 1457664), 3u);
    EXPECT_EQ(PieceCount(1457664, 1457664), 2u);      // the second piece is empty
    EXPECT_EQ(PieceCount(3 * 1457664, 1457664), 4u);  // and so is the fourth
    EXPECT_EQ(PieceCount(1457665, 1457664), 2u);
    // Lengths are 64-bit: a 5 GiB file is not cut like a 1 GiB one.
    EXPECT_EQ(PieceCount(5ull << 30, 100000000), 54u);
}

TEST(UniteBaseName, DropsTheLastFiveCharacters)
{
    EXPECT_EQ(UniteBaseName(CString("/d/P.0002"))->str(), "/d/P");
    EXPECT_EQ(UniteBaseName(CString("P.10000"))->str(), "P.");
    EXPECT_EQ(UniteBaseName(CString("abcde"))->str(), "");
    EXPECT_FALSE(UniteBaseName(CString("abcd")));
    EXPECT_FALSE(UniteBaseName(CString("")));
    // Characters, not bytes: "." and four euro signs; a stray byte is one character.
    EXPECT_EQ(UniteBaseName(CString("P.\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac"))->str(), "P");
    EXPECT_EQ(UniteBaseName(CString("caf\xe9.0001"))->str(), "caf\xe9");
    EXPECT_EQ(UniteBaseName(CString("P\xe9.00\xe9"))->str(), "P");
}

}  // namespace
