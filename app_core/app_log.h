// The application's log lines ("launch at login: ...", ...): one line each on standard error.
// Tests can watch them through a sink.
#pragma once

#include <functional>

#include <QString>

namespace padlark::app {

// Writes the line as plain text: it is never interpreted as a format.
void appLog(const QString& line);
// Also hands every line to `sink` (nullptr: stop).
void setAppLogSink(std::function<void(const QString&)> sink);

}  // namespace padlark::app
