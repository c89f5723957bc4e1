// The remote table is read from the user's file: any text. A row that reads back must format
// to text that reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/linux/calibration.h"
#include "platform/remote_table.h"

using namespace padlark::platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<TableMessage> messages;
    const auto rows = RemoteTable::parse(text, "fuzz", &messages);
    for (const RemoteModel& row : rows) {
        const std::string formatted = format_row(row);
        const auto again = RemoteTable::parse(formatted, "again", nullptr);
        if (again.size() != 1 || format_row(again[0]) != formatted) std::abort();
    }
    if (!rows.empty()) {
        // Replacing a row keeps the others readable.
        const std::string replaced = linux_os::replace_row(std::string(text), rows.front());
        bool found = false;
        for (const RemoteModel& r : RemoteTable::parse(replaced, "replaced", nullptr))
            found = found || format_row(r) == format_row(rows.front());
        if (!found) std::abort();
    }
    return 0;
}
