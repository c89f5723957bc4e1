/*
 * Turns raw recogniser text into the forms the command parser compares. fixMishearings rewrites
 * two recurring errors with a pair of case-insensitive, Unicode-aware regexes that are built once.
 * splitAtSpaces cuts text into views at U+0020. normaliseWord lower-cases a word and trims its
 * non-alphanumeric edges, using a byte loop for pure ASCII and Qt code points otherwise.
 * normalisePhrase chains the split and the per-word step, and the views it works on point into the
 * caller's text.
 */
#include "voice_commands/voice_text.h"

#include <QList>
#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <array>

namespace padlark::voice_commands {

namespace {

struct Correction {
    QRegularExpression pattern;
    QString replacement;
};

// The static lambda runs on the first call only, and the language makes concurrent first callers
// wait for it, so the regexes compile once and every call returns the same array.
const std::array<Correction, 2>& corrections() {
    // Unicode properties make \b, \s and case folding follow Unicode rather than ASCII, so a
    // word such as "épres" is not mistaken for "pres".
    static const std::array<Correction, 2> rules = [] {
        const auto options = QRegularExpression::CaseInsensitiveOption |
                             QRegularExpression::UseUnicodePropertiesOption;
        std::array<Correction, 2> r{{
            {QRegularExpression(QStringLiteral(R"(\bpre(?:s|ss|z)enter[.!?,]*\s*$)"), options),
             QStringLiteral("press enter")},
            {QRegularExpression(
                 QStringLiteral(
                     R"(\b(?:pressed|presses|prez|pres)\b(?=\s+(enter|return|tab|space|spacebar|)"
                     R"(escape|esc|delete|backspace|up|down|left|right|home|end|page|command|cmd|)"
                     R"(control|ctrl|option|alt|shift|f[0-9]{1,2})\b))"),
                 options),
             QStringLiteral("press")},
        }};
        // optimize() compiles each pattern now rather than on its first match, so no utterance
        // pays for compilation.
        for (Correction& rule : r) rule.pattern.optimize();
        return r;
    }();
    return rules;
}

bool isAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isLetterMarkOrNumber(char32_t cp) {
    switch (QChar::category(cp)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
        return true;
    default:
        return false;
    }
}

// The trim keeps only ASCII letters and digits at the ends, and only the ends are trimmed:
// "Enter." -> "enter", "don't" keeps its apostrophe, "..." -> "".
std::string normaliseAscii(std::string_view word) {
    std::size_t begin = 0;
    std::size_t end = word.size();
    while (begin < end && !isAsciiAlnum(word[begin])) ++begin;
    while (end > begin && !isAsciiAlnum(word[end - 1])) --end;
    std::string out(word.substr(begin, end - begin));
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string normaliseUnicode(std::string_view word) {
    // Lower-casing happens on the QString before trimming, because a case mapping can change the
    // number of code points.
    const QString lower = QString::fromUtf8(word.data(), static_cast<qsizetype>(word.size())).toLower();
    const QList<uint> codePoints = lower.toUcs4();
    qsizetype begin = 0;
    qsizetype end = codePoints.size();
    while (begin < end && !isLetterMarkOrNumber(codePoints[begin])) ++begin;
    while (end > begin && !isLetterMarkOrNumber(codePoints[end - 1])) --end;
    // Everything trimmed away, for example a lone dash, returns "" without building a QString.
    if (begin == end) return {};
    // toUcs4 stores each code point as a 32-bit uint, so the same values are read as char32_t to
    // rebuild only the kept range.
    const auto* data = reinterpret_cast<const char32_t*>(codePoints.constData());
    return QString::fromUcs4(data + begin, end - begin).toStdString();
}

}  // namespace

std::string fixMishearings(std::string_view text) {
    QString fixed = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    bool changed = false;
    for (const Correction& rule : corrections()) {
        // Rules run in array order, each on the text as the previous rule left it. A rule that
        // finds nothing neither replaces nor sets changed.
        if (!rule.pattern.match(fixed).hasMatch()) continue;
        fixed.replace(rule.pattern, rule.replacement);
        changed = true;
    }
    // Untouched text goes back byte for byte, even where it is not valid UTF-8.
    return changed ? fixed.toStdString() : std::string(text);
}

std::vector<std::string_view> splitAtSpaces(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // The <= lets the loop run once more after the last space so the final piece is taken. Tracing
    // "a  b ": pieces "a" and "b", while the empty pieces at 2 and 5 are dropped.
    while (start <= text.size()) {
        std::size_t space = text.find(' ', start);
        if (space == std::string_view::npos) space = text.size();
        if (space > start) pieces.push_back(text.substr(start, space - start));
        start = space + 1;
    }
    return pieces;
}

std::string normaliseWord(std::string_view word) {
    // Any byte at or above 0x80 sends the word down the Unicode path, including stray bytes of
    // invalid UTF-8.
    const bool ascii = std::all_of(word.begin(), word.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return ascii ? normaliseAscii(word) : normaliseUnicode(word);
}

std::vector<std::string> normalisePhrase(std::string_view phrase) {
    // Lower-casing first and then splitting equals splitting first: no case mapping produces
    // or removes a U+0020 space.
    std::vector<std::string> pieces;
    for (std::string_view piece : splitAtSpaces(phrase)) pieces.push_back(normaliseWord(piece));
    return pieces;
}

}  // namespace padlark::voice_commands
