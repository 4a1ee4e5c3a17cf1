// Fuzzes the JSON lines of list --json and query --json with hostile
// paths, names and values: writing them must never throw, and a JSON
// reader must get every byte back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "stampel-attr/json_listing.h"
#include "testing/lossless_text.h"

namespace {

void check(bool condition)
{
    if (!condition)
        abort();
}

}  // namespace

// The input is a type code, then a path, a name and a value separated by
// the first two NUL bytes after it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < sizeof(type_code))
        return 0;
    type_code type;
    memcpy(&type, data, sizeof(type));
    std::string rest(reinterpret_cast<const char*>(data) + sizeof(type), size - sizeof(type));
    size_t first = rest.find('\0');
    size_t second = first == std::string::npos ? first : rest.find('\0', first + 1);
    if (second == std::string::npos)
        return 0;
    std::string path = rest.substr(0, first);
    std::string name = rest.substr(first + 1, second - first - 1);
    std::string value = rest.substr(second + 1);

    named_attribute attribute{name, {type, std::vector<uint8_t>(value.begin(), value.end())}};
    std::string line = jsonListing(path, {attribute});
    for (char c : line)
        check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    nlohmann::json parsed = nlohmann::json::parse(line);
    check(fromLosslessText(parsed["path"].get<std::string>()) == path);
    const nlohmann::json& read = parsed["attributes"][0];
    check(fromLosslessText(read["name"].get<std::string>()) == name);
    if (read["value"].is_string() && (type == B_STRING_TYPE || type == B_MIME_STRING_TYPE)) {
        std::string text = value;
        if (!text.empty() && text.back() == '\0')
            text.pop_back();
        check(fromLosslessText(read["value"].get<std::string>()) == text);
    }

    std::string map = jsonAttributeMap(path, {attribute});
    for (char c : map)
        check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    nlohmann::json parsedMap = nlohmann::json::parse(map);
    check(fromLosslessText(parsedMap["path"].get<std::string>()) == path);
    const nlohmann::json& attributes = parsedMap["attributes"];
    check(attributes.size() == 1);
    check(fromLosslessText(attributes.begin().key()) == name);
    check(attributes.begin().value() == read["value"]);
    return 0;
}
