/*
 * Writes each log line to standard error as UTF-8 and then hands it to the sink, if one is set.
 */
#include "app_core/app_log.h"

#include <cstdio>

namespace padlark::app {

namespace {
// A function-local static, so the sink exists on first use.
std::function<void(const QString&)>& sink() {
    static std::function<void(const QString&)> s;
    return s;
}
}  // namespace

void appLog(const QString& line) {
    const QByteArray bytes = line.toUtf8();
    std::fprintf(stderr, "%s\n", bytes.constData());
    if (sink()) sink()(line);
}

void setAppLogSink(std::function<void(const QString&)> s) { sink() = std::move(s); }

}  // namespace padlark::app
