// The dictation decoder's dictionary (only words its language model knows) and the lookups of
// words it leaves out, on a dictionary and language model of a few words.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "voice/pocketsphinx/dictation_dictionary.h"

namespace padlark::voice {
namespace {

constexpr const char* kDictionary =
    "hello HH AH L OW\n"
    "hello(2) HH EH L OW\n"
    "zed Z EH D\n"
    "world  W ER\tL D \n"
    "worlds W ER L D Z\n";

constexpr const char* kLanguageModel =
    "\\data\\\n"
    "ngram 1=4\n"
    "\n"
    "\\1-grams:\n"
    "-1.0 </s>\n"
    "-99 <s> -0.5\n"
    "-1.0 hello -0.3\n"
    "-1.0 world -0.3\n"
    "\n"
    "\\end\\\n";

class DictationDictionaryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        dictionary_ = dir_.path().toStdString() + "/words.dict";
        languageModel_ = dir_.path().toStdString() + "/words.lm";
        std::ofstream(dictionary_) << kDictionary;
        std::ofstream(languageModel_) << kLanguageModel;
    }
    QTemporaryDir dir_;
    std::string dictionary_;
    std::string languageModel_;
};

TEST_F(DictationDictionaryTest, KeepsTheLinesOfWordsTheLanguageModelKnowsInTheirOrder) {
    std::string error;
    const DictationDictionary kept(dictionary_, languageModel_, &error);
    ASSERT_FALSE(kept.path().empty()) << error;
    std::ifstream in(kept.path());
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    // An alternative pronunciation stays with its word; "worlds" is not "world".
    EXPECT_EQ(text, "hello HH AH L OW\nhello(2) HH EH L OW\nworld  W ER\tL D \n");
    EXPECT_EQ(kept.words(), 3u);
}

TEST_F(DictationDictionaryTest, AFileThatCannotBeReadIsNamed) {
    struct Case {
        bool dictionaryMissing;
        const char* errorNames;
    };
    for (const Case& c : {Case{false, "language model"}, Case{true, "dictionary"}}) {
        std::string error;
        const DictationDictionary kept(c.dictionaryMissing ? dictionary_ + ".none" : dictionary_,
                                       c.dictionaryMissing ? languageModel_ : languageModel_ + ".none", &error);
        EXPECT_TRUE(kept.path().empty());
        EXPECT_NE(error.find(c.errorNames), std::string::npos) << error;
    }
}

TEST_F(DictationDictionaryTest, WordsLeftOutAreStillPronouncedFromTheWholeDictionary) {
    FullDictionary whole(dictionary_);
    const struct {
        const char* word;
        const char* phones;
    } cases[] = {
        {"zed", "Z EH D"},         // not in the language model
        {"ZED", "Z EH D"},         // letters in either case, as the decoder reads words
        {"hello", "HH AH L OW"},   // the first pronunciation, not the alternative
        {"world", "W ER L D"},     // phones one space apart
        {"worl", ""},              // a prefix of a word is no word
        {"unheard", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(whole.pronunciation(c.word), c.phones) << c.word;
    // Answers are kept: the file going away changes nothing already asked.
    std::filesystem::remove(dictionary_);
    EXPECT_EQ(whole.pronunciation("zed"), "Z EH D");
}

}  // namespace
}  // namespace padlark::voice
