// The voice-command switch and the user's own commands, kept in the user's preferences
// (QSettings, organisation "quillmere", application "padlark"):
//   "voiceCommands"        bool, true when absent;
//   "voiceCustomCommands"  bytes: the JSON array of custom_commands_json.h.
// Lives on the main thread. Every change of the list is written at once; there is no save step.
#pragma once

#include <QObject>
#include <QString>

#include <string>
#include <vector>

#include "voice_commands/custom_command.h"

namespace padlark::voice_commands {

class CommandStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)

public:
    static constexpr const char* enabledKey = "voiceCommands";
    static constexpr const char* customKey = "voiceCustomCommands";
    // The action a newly added command starts with.
    static constexpr const char* newCommandAction = "desktop:overview";

    // The application's store, created on first use (main thread only).
    static CommandStore& shared();

    // Reads the stored list. A stored list that does not decode leaves `custom` empty and the
    // stored bytes untouched until the next change; one that decodes is written back at once.
    explicit CommandStore(QObject* parent = nullptr);

    // Read straight from the preferences each time.
    bool enabled() const;
    void setEnabled(bool enabled);

    const std::vector<CustomCommand>& custom() const { return custom_; }
    // Replaces the whole list and stores it.
    void setCustom(std::vector<CustomCommand> commands);

    // The editor's operations; each stores the list.
    // Appends a command with a fresh id, an empty phrase and `newCommandAction`; returns its id.
    std::string addCommand();
    // Removes every command with this id.
    void removeCommand(const std::string& id);
    void setPhrase(const std::string& id, const std::string& phrase);
    void setAction(const std::string& id, const std::string& action);

signals:
    void enabledChanged(bool enabled);
    void customChanged();

private:
    void store() const;

    std::vector<CustomCommand> custom_;
};

}  // namespace padlark::voice_commands
