/*
 * Checks the text helpers the parser relies on: fixMishearings rewrites misheard forms of press
 * before key names and a final presenter, normaliseWord lower-cases a word and strips non-letter
 * characters at its ends, splitAtSpaces cuts only at the ordinary space, and normalisePhrase keeps
 * pieces that normalise to nothing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "voice_commands/voice_text.h"

namespace padlark::voice_commands {
namespace {

struct Fix {
    const char* heard;
    const char* fixed;
};

void PrintTo(const Fix& f, std::ostream* out) { *out << '"' << f.heard << '"'; }

class FixMishearings : public ::testing::TestWithParam<Fix> {};

TEST_P(FixMishearings, Corrects) { EXPECT_EQ(fixMishearings(GetParam().heard), GetParam().fixed); }

// ok prezenter? , is left alone because the comma follows a space; entered and f123 are not key
// names, so pressed before them stays.
INSTANTIATE_TEST_SUITE_P(
    Rules, FixMishearings,
    ::testing::Values(
        // A final presenter, with trailing punctuation and white space.
        Fix{"and presenter.", "and press enter"}, Fix{"PRESSENTER", "press enter"},
        Fix{"ok prezenter?!,  ", "ok press enter"},
        Fix{"ok prezenter? ,", "ok prezenter? ,"}, Fix{"presenter\n", "press enter"},
        Fix{"the presenter said", "the presenter said"}, Fix{"representer", "representer"},
        Fix{"presenters", "presenters"},
        // A misheard press before a key or modifier name; the name itself stays as said.
        Fix{"pressed Enter", "press Enter"}, Fix{"Presses   tab", "press   tab"},
        Fix{"prez command t", "press command t"}, Fix{"pres f12", "press f12"},
        Fix{"pressed page down", "press page down"}, Fix{"I pressed the key", "I pressed the key"},
        Fix{"pressed entered", "pressed entered"}, Fix{"pressed f123", "pressed f123"},
        Fix{"pressed enter and pres tab", "press enter and press tab"},
        // Word boundaries are Unicode-aware: these are not the word "pres".
        Fix{"épres enter", "épres enter"}, Fix{"pres_ enter", "pres_ enter"},
        Fix{"xpresenter", "xpresenter"},
        Fix{"", ""}));

// The result must equal the input byte for byte.
TEST(FixMishearings, LeavesUntouchedBytesAlone) {
    const std::string invalid = "caf\xff pressed the";
    EXPECT_EQ(fixMishearings(invalid), invalid);
}

struct Word {
    const char* raw;
    const char* normal;
};

void PrintTo(const Word& w, std::ostream* out) { *out << '"' << w.raw << '"'; }

class NormaliseWord : public ::testing::TestWithParam<Word> {};

TEST_P(NormaliseWord, LowersAndTrims) { EXPECT_EQ(normaliseWord(GetParam().raw), GetParam().normal); }

// Only the ends are stripped: the apostrophe in don't, the superscript in x², the combining accent
// and the Greek letters stay, and a word of nothing but punctuation or a dash becomes empty.
INSTANTIATE_TEST_SUITE_P(
    Words, NormaliseWord,
    ::testing::Values(Word{"Enter.", "enter"}, Word{"don't", "don't"}, Word{"-", ""}, Word{"", ""},
                      Word{"(F5)", "f5"}, Word{"“Hello,”", "hello"}, Word{"«Bonjour»", "bonjour"},
                      Word{"ÉCOLE", "école"}, Word{"¿Qué?", "qué"}, Word{"x²", "x²"},
                      Word{"e\u0301", "e\u0301"}, Word{"—", ""}, Word{"🙂hi🙂", "hi"},
                      Word{"ΣΟΦΙΑ", "σοφια"}, Word{"a\xff", "a"}));

// Tabs and no-break spaces don't split, and runs of spaces leave no empty pieces.
TEST(SplitAtSpaces, OnlyU0020SeparatesAndEmptyPiecesDrop) {
    EXPECT_EQ(splitAtSpaces("  a  b\tc "), (std::vector<std::string_view>{"a", "b\tc"}));
    EXPECT_EQ(splitAtSpaces("a\u00A0b"), (std::vector<std::string_view>{"a\u00A0b"}));
    EXPECT_TRUE(splitAtSpaces("   ").empty());
}

// x ! gives two pieces, the second empty, so the piece count follows the spaced words; an
// all-space phrase gives none.
TEST(NormalisePhrase, KeepsPiecesThatNormaliseToNothing) {
    EXPECT_EQ(normalisePhrase(" Show  Desktop! "), (std::vector<std::string>{"show", "desktop"}));
    EXPECT_EQ(normalisePhrase("x !"), (std::vector<std::string>{"x", ""}));
    EXPECT_TRUE(normalisePhrase("   ").empty());
}

}  // namespace
}  // namespace padlark::voice_commands
