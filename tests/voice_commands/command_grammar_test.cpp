// The command language as a word network must say exactly what the parser runs as commands:
// every phrase of the parser's tables is a path, every path the network can take parses into
// actions alone, and ordinary sentences are no path.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "voice_commands/command_grammar.h"
#include "voice_commands/voice_parser.h"
#include "voice_commands/voice_words.h"

namespace padlark::voice_commands {
namespace {

const std::vector<CustomCommand> kCustom = {{"c1", "Show Desktop!", "key:103"}, {"c2", "open mail", "shell:open"}};

WordNet netFor(CommandScope scope, const std::vector<CustomCommand>& custom) {
    WordNet net;
    addCommands(net, net.start, net.end, scope, custom);
    return net;
}

// Whether the words spell a path from start to end (null arcs followed).
bool accepts(const WordNet& net, const std::vector<std::string>& words) {
    auto closure = [&](std::set<int> states) {
        for (bool grew = true; grew;) {
            grew = false;
            for (const WordArc& a : net.arcs)
                if (a.word.empty() && states.count(a.from) && states.insert(a.to).second) grew = true;
        }
        return states;
    };
    std::set<int> at = closure({net.start});
    for (const std::string& w : words) {
        std::set<int> next;
        for (const WordArc& a : net.arcs)
            if (a.word == w && at.count(a.from)) next.insert(a.to);
        at = closure(next);
    }
    return at.count(net.end) > 0;
}

bool accepts(const WordNet& net, const std::string& phrase) { return accepts(net, phraseWords(phrase)); }

bool onlyActions(const std::string& phrase, const std::vector<CustomCommand>& custom) {
    const std::vector<VoiceStep> steps = parseVoice(phrase, custom, true);
    if (steps.empty()) return false;
    for (const VoiceStep& s : steps)
        if (s.kind == VoiceStep::Kind::text) return false;
    return true;
}

// Every phrase the parser's tables define, as a key press or alone.
std::vector<std::string> tablePhrases(bool wholeUtterance) {
    std::vector<std::string> out;
    if (wholeUtterance) {
        for (const SoloCommand& c : soloCommands())
            for (std::string_view p : c.phrases) out.emplace_back(p);
        for (std::string_view p : deletePhrases()) out.emplace_back(p);
    }
    for (const InlineCommand& c : inlineCommands()) out.emplace_back(c.phrase);
    for (const KeyWord& k : keyWords()) {
        if (k.word.size() == 1 && k.word[0] >= '0' && k.word[0] <= '9') continue;  // said as "seven"
        out.push_back("press " + std::string(k.word));
        out.push_back("hit " + std::string(k.word) + " key");
    }
    for (const ModifierWord& m : modifierWords()) {
        out.push_back("press " + std::string(m.word) + " s");
        out.push_back("press " + std::string(m.word) + " shift left arrow");
    }
    for (const char* p : {"press page up", "hit page down", "press space bar", "press command option escape",
                          "press control alt delete", "press f12", "press up arrow"})
        out.emplace_back(p);
    return out;
}

TEST(CommandGrammar, EveryPhraseOfTheTablesIsAPath) {
    for (const bool whole : {true, false}) {
        const WordNet net = netFor(whole ? CommandScope::wholeUtterance : CommandScope::endOfSentence, kCustom);
        for (const std::string& phrase : tablePhrases(whole)) {
            SCOPED_TRACE(phrase);
            EXPECT_TRUE(onlyActions(phrase, kCustom)) << "the table check itself is wrong";
            EXPECT_TRUE(accepts(net, phrase));
        }
        EXPECT_TRUE(accepts(net, "show desktop"));
        EXPECT_TRUE(accepts(net, "open mail"));
    }
}

TEST(CommandGrammar, SentencesAndHalfCommandsAreNoPath) {
    const WordNet whole = netFor(CommandScope::wholeUtterance, kCustom);
    const WordNet tail = netFor(CommandScope::endOfSentence, kCustom);
    struct Case {
        const char* said;
        bool whole;  // a path of the whole-utterance language
        bool tail;   // a path of the end-of-sentence language
    };
    const Case cases[] = {
        {"undo", true, false},  // alone only: after words the parser types it
        {"copy that", true, false},
        {"scratch that", true, false},
        {"new paragraph", true, true},
        {"press", false, false},
        {"press command", false, false},  // a modifier is no key
        {"press shift", false, false},  // nor is a modifier alone
        {"press command shift", false, false},
        {"hit the road", false, false},
        {"the weather is nice today", false, false},
        {"press enter now", false, false},
        {"undo that please", false, false},
        {"press 7", false, false},  // digits are said as their names (the parser takes both)
        {"show", false, false},
        {"open mail", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        // Whatever the network takes, the parser must run as actions alone.
        if (accepts(whole, c.said)) {
            EXPECT_TRUE(onlyActions(c.said, kCustom));
        }
        EXPECT_EQ(accepts(whole, c.said), c.whole);
        EXPECT_EQ(accepts(tail, c.said), c.tail);
    }
}

// Random walks through the network: every phrase it can produce is a command to the parser.
TEST(CommandGrammar, EveryPathParsesIntoActionsAlone) {
    for (const CommandScope scope : {CommandScope::wholeUtterance, CommandScope::endOfSentence}) {
        const WordNet net = netFor(scope, kCustom);
        std::mt19937 random(7);
        for (int walk = 0; walk < 3000; ++walk) {
            std::vector<std::string> words;
            int at = net.start;
            while (at != net.end && words.size() < 12) {
                std::vector<const WordArc*> out;
                for (const WordArc& a : net.arcs)
                    if (a.from == at) { out.push_back(&a); }
                ASSERT_FALSE(out.empty()) << "a dead end at state " << at;
                const WordArc* a = out[std::uniform_int_distribution<std::size_t>(0, out.size() - 1)(random)];
                if (!a->word.empty()) words.push_back(a->word);
                at = a->to;
            }
            if (at != net.end) continue;  // a long modifier run: cut short
            std::string phrase;
            for (const std::string& w : words) phrase += (phrase.empty() ? "" : " ") + w;
            ASSERT_TRUE(onlyActions(phrase, kCustom)) << phrase;
        }
    }
}

TEST(CommandGrammar, CustomPhrasesAppearOnceAdded) {
    const std::vector<CustomCommand> none;
    std::vector<CustomCommand> custom = {{"c1", "launch the rocket", "shell:rocket"}};
    EXPECT_FALSE(accepts(netFor(CommandScope::wholeUtterance, none), "launch the rocket"));
    EXPECT_TRUE(accepts(netFor(CommandScope::wholeUtterance, custom), "launch the rocket"));
    EXPECT_TRUE(accepts(netFor(CommandScope::endOfSentence, custom), "Launch the Rocket."));
    // A phrase of punctuation alone has no words to say and adds nothing.
    custom.push_back({"c2", " -- ", "shell:none"});
    EXPECT_FALSE(accepts(netFor(CommandScope::wholeUtterance, custom), std::vector<std::string>{}));
    const std::vector<std::string> words = netWords(netFor(CommandScope::wholeUtterance, custom));
    EXPECT_EQ(std::set<std::string>(words.begin(), words.end()).size(), words.size());
    for (const std::string& w : words) EXPECT_FALSE(w.empty());
}

}  // namespace
}  // namespace padlark::voice_commands
