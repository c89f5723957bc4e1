#include "voice/controller/voice_controller_steps.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <array>

#include "platform/platform.h"
#include "platform/utf8.h"

namespace padlark::voice {

namespace {

using voice_commands::VoiceStep;

constexpr const char* kDeleteKey = "key:delete";

// White space at both ends goes, line breaks stay.
std::string trimSpaces(const std::string& utf8) {
    const QString text = QString::fromStdString(utf8);
    auto isSpace = [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
    qsizetype first = 0, last = text.size();
    while (first < last && isSpace(text[first])) ++first;
    while (last > first && isSpace(text[last - 1])) --last;
    return text.mid(first, last - first).toStdString();
}

}  // namespace

std::vector<std::string> runVoiceSteps(const std::vector<VoiceStep>& steps, std::string& lastTyped,
                                       StepTarget& target) {
    std::vector<std::string> messages;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const VoiceStep& step = steps[i];
        switch (step.kind) {
        case VoiceStep::Kind::text: {
            std::string t = step.text;
            // Only the end of the utterance gets a space, so the next utterance starts a new word;
            // text before a command meets the command without one.
            if (i + 1 == steps.size()) t += ' ';
            target.typeText(t);
            lastTyped = t;
            break;
        }
        case VoiceStep::Kind::action:
            target.runAction(step.action.c_str());
            if (messages.empty() || messages.back() != step.title) messages.push_back(step.title);
            break;
        case VoiceStep::Kind::deleteLast: {
            const int count = countCharacters(lastTyped);
            for (int k = 0; k < count; ++k) target.runAction(kDeleteKey);
            messages.push_back(lastTyped.empty() ? std::string("Nothing to delete")
                                                 : "Deleted \u201C" + trimSpaces(lastTyped) + "\u201D");
            lastTyped.clear();
            break;
        }
        }
    }
    return messages;
}

std::string joinMessages(const std::vector<std::string>& messages) {
    std::string out;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (i) out += " \u00B7 ";
        out += messages[i];
    }
    return out;
}

int countCharacters(std::string_view utf8) {
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    if (text.isEmpty()) return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1) ++count;
    return count;
}

void typeInChunks(std::string_view utf8, platform::Desktop& desktop) {
    // 16 UTF-16 units are at most 48 bytes of UTF-8 (a pair of units is one 4-byte sequence).
    std::array<char, kTypeChunkUnits * 3 + 1> chunk{};
    int used = 0;   // bytes in chunk
    int units = 0;  // UTF-16 units in chunk
    auto flush = [&] {
        if (units == 0) return;
        chunk[static_cast<std::size_t>(used)] = '\0';
        desktop.type_text(chunk.data());
        used = 0;
        units = 0;
    };
    for (std::size_t i = 0; i < utf8.size();) {
        std::uint32_t cp = platform::next_code_point(utf8, &i);
        if (cp == platform::kBadCodePoint) cp = 0xFFFD;  // a stray byte types as the replacement character
        const int need = cp >= 0x10000 ? 2 : 1;
        if (units + need > kTypeChunkUnits) flush();
        used += static_cast<int>(platform::encode_code_point(cp, chunk.data() + used));
        units += need;
        if (units == kTypeChunkUnits) flush();
    }
    flush();
}

}  // namespace padlark::voice
