#include "voice/pocketsphinx/pocketsphinx_grammar.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <map>

#include "voice_commands/command_grammar.h"

namespace padlark::voice {

namespace {

constexpr std::array<const char*, 39> kPhones{
    "AA", "AE", "AH", "AO", "AW", "AY", "B",  "CH", "D",  "DH", "EH", "ER", "EY",
    "F",  "G",  "HH", "IH", "IY", "JH", "K",  "L",  "M",  "N",  "NG", "OW", "OY",
    "P",  "R",  "S",  "SH", "T",  "TH", "UH", "UW", "V",  "W",  "Y",  "Z",  "ZH"};

constexpr std::array<SpokenAs, 15> kExtra{{
    {"backspace", "back space"}, {"spacebar", "space bar"}, {"z", "zed"},
    {"f1", "f one"},   {"f2", "f two"},   {"f3", "f three"}, {"f4", "f four"},
    {"f5", "f five"},  {"f6", "f six"},   {"f7", "f seven"}, {"f8", "f eight"},
    {"f9", "f nine"},  {"f10", "f ten"},  {"f11", "f eleven"}, {"f12", "f twelve"},
}};

}  // namespace

bool isGarbageWord(const std::string& word) { return word.rfind(kGarbagePrefix, 0) == 0; }

std::span<const char* const> garbagePhones() { return kPhones; }

std::span<const SpokenAs> extraPronunciations() { return kExtra; }

std::string commandFsg(const GrammarPhrases& phrases, const std::function<bool(const std::string&)>& known,
                       double garbageLogProb, double tailLogProb) {
    using voice_commands::CommandScope;
    voice_commands::WordNet net;
    if (phrases.builtIn) {
        voice_commands::addCommands(net, net.start, net.end, CommandScope::wholeUtterance, phrases.custom);
    } else {
        for (const auto& c : phrases.custom) net.addPhrase(net.start, net.end, voice_commands::phraseWords(c.phrase));
    }
    // Some command must remain once the unpronounceable words are gone.
    bool anyCommand = false;
    {
        // A state is live when the end can be reached from it through known words only.
        std::vector<char> live(static_cast<std::size_t>(net.states), 0);
        live[static_cast<std::size_t>(net.end)] = 1;
        for (bool changed = true; changed;) {
            changed = false;
            for (const auto& arc : net.arcs) {
                if (live[static_cast<std::size_t>(arc.from)] || !live[static_cast<std::size_t>(arc.to)]) continue;
                if (arc.word.empty() || known(arc.word)) {
                    live[static_cast<std::size_t>(arc.from)] = 1;
                    changed = true;
                }
            }
        }
        anyCommand = live[static_cast<std::size_t>(net.start)] != 0;
    }
    if (!anyCommand) return std::string();

    // Garbage: at least one phone, then either the end or a command that may end a sentence.
    const int garbage = net.addState();
    const int tail = net.addState();
    if (phrases.builtIn) {
        voice_commands::addCommands(net, tail, net.end, CommandScope::endOfSentence, phrases.custom);
    } else {
        for (const auto& c : phrases.custom) net.addPhrase(tail, net.end, voice_commands::phraseWords(c.phrase));
    }

    std::string out = "FSG_BEGIN commands\nN " + std::to_string(net.states) + "\nS " + std::to_string(net.start) +
                      "\nF " + std::to_string(net.end) + "\n";
    char line[160];
    const double phoneProb = std::exp(garbageLogProb);
    for (const char* phone : kPhones) {
        std::string word = std::string(kGarbagePrefix) + phone;
        std::snprintf(line, sizeof line, "T %d %d %.6g %s\nT %d %d %.6g %s\n", net.start, garbage, phoneProb,
                      word.c_str(), garbage, garbage, phoneProb, word.c_str());
        out += line;
    }
    out += "T " + std::to_string(garbage) + " " + std::to_string(net.end) + " 1.0\n";
    std::snprintf(line, sizeof line, "T %d %d %.6g\n", garbage, tail, std::exp(tailLogProb));
    out += line;
    // Command words carry no grammar cost: only the garbage branch and the step from garbage to
    // a command are weighed. (Spreading each state's probability over its ways out made short
    // commands lose to the garbage branch, and at times left no complete reading at all.)
    std::map<std::string, bool> knownCache;
    auto usable = [&](const voice_commands::WordArc& arc) {
        if (arc.word.empty()) return true;
        auto [it, fresh] = knownCache.try_emplace(arc.word, false);
        if (fresh) it->second = known(arc.word);
        return it->second;
    };
    for (const auto& arc : net.arcs) {
        if (!usable(arc)) continue;
        out += "T " + std::to_string(arc.from) + " " + std::to_string(arc.to) + " 1.0";
        out += arc.word.empty() ? "\n" : " " + arc.word + "\n";
    }
    out += "FSG_END\n";
    return out;
}

}  // namespace padlark::voice
