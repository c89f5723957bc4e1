/*
 * Maps a preferences value to on, off or absent by its stored type: a bool as it is, text after
 * trimming and lower-casing, so " TRUE " is on, and an integer by whether it is non-zero.
 */
#include "voice_commands/stored_switch.h"

#include <QString>

namespace padlark::voice_commands {

std::optional<bool> storedSwitch(const QVariant& value) {
    if (value.typeId() == QMetaType::Bool) return value.toBool();
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed().toLower();
        if (text == QLatin1String("true") || text == QLatin1String("1")) return true;
        if (text == QLatin1String("false") || text == QLatin1String("0")) return false;
    }
    if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong) return value.toLongLong() != 0;
    return std::nullopt;
}

}  // namespace padlark::voice_commands
