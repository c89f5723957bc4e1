/*
 * Converts the command list to and from its JSON text with Qt's JSON classes, all or nothing: one
 * bad element makes the whole decode or encode return nullopt. Both directions check ids with
 * isUuidText and hand them on lower-cased, so ids compare equal whatever case was stored. Encoding
 * also refuses phrase or action bytes that are not valid UTF-8.
 */
#include "voice_commands/custom_commands_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStringDecoder>
#include <QUuid>

namespace padlark::voice_commands {

namespace {

// Returns nullopt when the bytes are not valid UTF-8, rather than letting replacement characters
// change the text.
std::optional<QString> strictUtf8(const std::string& text) {
    // Keep a leading byte order mark as a character: it belongs to what the user typed.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString decoded = decoder(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    if (decoder.hasError()) return std::nullopt;
    return decoded;
}

// Only the 26 ASCII capitals change; every other byte, multibyte UTF-8 included, passes through
// untouched.
std::string lowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

// Exactly 36 characters, with dashes at 8, 13, 18 and 23 and hex digits everywhere else; the same
// UUID wrapped in braces fails on length.
bool isUuidText(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

std::string newCommandId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); }

std::optional<std::vector<CustomCommand>> decodeCustomCommands(const QByteArray& data) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    // Anything other than a JSON array at the top level yields nullopt, not an empty list.
    if (error.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;

    std::vector<CustomCommand> commands;
    const QJsonArray array = document.array();
    commands.reserve(static_cast<std::size_t>(array.size()));
    for (const QJsonValue& element : array) {
        if (!element.isObject()) return std::nullopt;
        const QJsonObject object = element.toObject();
        const QJsonValue id = object.value(QLatin1String("id"));
        const QJsonValue phrase = object.value(QLatin1String("phrase"));
        const QJsonValue action = object.value(QLatin1String("action"));
        // Each of the three keys must hold a string; a number or null in any of them rejects the
        // whole list. Other keys in the object are read past.
        if (!id.isString() || !phrase.isString() || !action.isString()) return std::nullopt;
        std::string idText = id.toString().toStdString();
        if (!isUuidText(idText)) return std::nullopt;
        commands.push_back({lowerAscii(std::move(idText)), phrase.toString().toStdString(),
                            action.toString().toStdString()});
    }
    return commands;
}

std::optional<QByteArray> encodeCustomCommands(const std::vector<CustomCommand>& commands) {
    QJsonArray array;
    for (const CustomCommand& command : commands) {
        if (!isUuidText(command.id)) return std::nullopt;
        std::optional<QString> phrase = strictUtf8(command.phrase);
        std::optional<QString> action = strictUtf8(command.action);
        if (!phrase || !action) return std::nullopt;
        QJsonObject object;
        object.insert(QLatin1String("id"), QString::fromStdString(lowerAscii(command.id)));
        object.insert(QLatin1String("phrase"), *phrase);
        object.insert(QLatin1String("action"), *action);
        array.append(object);
    }
    QByteArray json = QJsonDocument(array).toJson(QJsonDocument::Compact);
    // Qt's reader drops a U+FEFF that opens a string, taking it for a byte order mark; written
    // as an escape it reads back. Those bytes can only stand inside strings here.
    json.replace("\xEF\xBB\xBF", "\\uFEFF");
    return json;
}

}  // namespace padlark::voice_commands
