// The index entries a tree calls for, from the bytes of its attributes.
#include "testing/indexed_values.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>

#include "platform/support/constants.h"
#include "testing/raw_xattr.h"

namespace {

// The value an index of `type` keeps of the raw attribute `raw`, as
// SQLite prints it; nothing for another type or a malformed number.
std::optional<std::string> indexedText(uint32_t type, const std::string& raw)
{
    uint32_t stored;
    if (raw.size() < sizeof(stored))
        return std::nullopt;
    memcpy(&stored, raw.data(), sizeof(stored));
    std::string data = raw.substr(sizeof(stored));
    if (stored != type)
        return std::nullopt;
    if (type == B_STRING_TYPE)
        return data.substr(0, data.find('\0'));
    int32_t number;
    if (type != B_INT32_TYPE || data.size() != sizeof(number))
        return std::nullopt;
    memcpy(&number, data.data(), sizeof(number));
    return std::to_string(number);
}

}  // namespace

std::vector<sqlite_row> indexRowsOfFiles(const std::string& store, const std::string& root)
{
    std::vector<sqlite_row> indices = sqliteRows(store, "SELECT name, type FROM indices");
    std::vector<sqlite_row> rows;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_symlink() || !entry.is_regular_file())
            continue;
        std::string path = entry.path().string();
        for (const sqlite_row& index : indices) {
            std::optional<std::string> raw = rawGetXattr(path, "user.haiku." + index[0]);
            std::optional<std::string> text = raw
                ? indexedText(static_cast<uint32_t>(std::stoul(index[1])), *raw) : std::nullopt;
            if (text)
                rows.push_back({path.substr(root.size() + 1), index[0], *text});
        }
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}
