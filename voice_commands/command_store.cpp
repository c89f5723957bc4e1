/*
 * Keeps the voice-command switch and the user's custom commands in the preferences. Each edit
 * copies the list, changes the copy and hands it to setCustom, which writes it through store and
 * emits customChanged only if the list differs. store writes only rows with a phrase, so a blank
 * row exists in memory until the next launch. enabled is read from the preferences on every call
 * rather than cached.
 */
#include "voice_commands/command_store.h"

#include <QSettings>
#include <QtDebug>

#include <algorithm>
#include <optional>

#include "voice_commands/custom_commands_json.h"
#include "voice_commands/stored_switch.h"

namespace padlark::voice_commands {

namespace {

// A new QSettings on each call; the organisation and application names must match the other
// readers of the same file.
QSettings preferences() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("quillmere"),
                     QStringLiteral("padlark"));
}

}  // namespace

CommandStore& CommandStore::shared() {
    // Never destroyed: every change is already on disk, and a QObject torn down after the
    // application object is gone would only risk the exit path.
    static CommandStore* store = new CommandStore;
    return *store;
}

CommandStore::CommandStore(QObject* parent) : QObject(parent) {
    const QVariant stored = preferences().value(QLatin1String(customKey));
    // A value that is not bytes is ignored, leaving the list empty and the stored value as it was.
    if (stored.typeId() != QMetaType::QByteArray) return;
    std::optional<std::vector<CustomCommand>> decoded = decodeCustomCommands(stored.toByteArray());
    if (!decoded) return;
    custom_ = std::move(*decoded);
    // Writing the decoded list back right away stores it in the current encoding, without blank
    // rows.
    store();
}

bool CommandStore::enabled() const {
    // A missing or unreadable value counts as on.
    return storedSwitch(preferences().value(QLatin1String(enabledKey))).value_or(true);
}

void CommandStore::setEnabled(bool enabled) {
    // Read before writing so the signal fires only on a real change; it fires even if saving
    // failed.
    const bool before = this->enabled();
    QSettings settings = preferences();
    settings.setValue(QLatin1String(enabledKey), enabled);
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        qWarning("Padlark: couldn't save the voice commands switch");
    }
    if (before != enabled) emit enabledChanged(enabled);
}

void CommandStore::setCustom(std::vector<CustomCommand> commands) {
    // Compared before the move, since custom_ is replaced next.
    const bool changed = commands != custom_;
    custom_ = std::move(commands);
    // Stored even when nothing changed.
    store();
    if (changed) emit customChanged();
}

std::string CommandStore::addCommand() {
    std::vector<CustomCommand> commands = custom_;
    commands.push_back({newCommandId(), std::string(), newCommandAction});
    std::string id = commands.back().id;
    setCustom(std::move(commands));
    return id;
}

void CommandStore::removeCommand(const std::string& id) {
    std::vector<CustomCommand> commands = custom_;
    // An id that matches nothing leaves the list equal, so no signal follows.
    std::erase_if(commands, [&](const CustomCommand& command) { return command.id == id; });
    setCustom(std::move(commands));
}

void CommandStore::setPhrase(const std::string& id, const std::string& phrase) {
    std::vector<CustomCommand> commands = custom_;
    for (CustomCommand& command : commands) {
        // Every command with this id is changed, not just the first.
        if (command.id == id) command.phrase = phrase;
    }
    setCustom(std::move(commands));
}

void CommandStore::setAction(const std::string& id, const std::string& action) {
    std::vector<CustomCommand> commands = custom_;
    for (CustomCommand& command : commands) {
        if (command.id == id) command.action = action;
    }
    setCustom(std::move(commands));
}

void CommandStore::store() const {
    // A row whose phrase is still blank is being written: it stays on screen but is not kept
    // (a blank phrase could never be said).
    std::vector<CustomCommand> kept;
    for (const CustomCommand& command : custom_)
        if (!QString::fromStdString(command.phrase).trimmed().isEmpty()) kept.push_back(command);
    std::optional<QByteArray> encoded = encodeCustomCommands(kept);
    // If encoding fails, the stored bytes stay as they were and no warning is logged.
    if (!encoded) return;
    QSettings settings = preferences();
    settings.setValue(QLatin1String(customKey), *encoded);
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        qWarning("Padlark: couldn't save the voice commands");
    }
}

}  // namespace padlark::voice_commands
