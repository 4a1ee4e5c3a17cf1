// Fuzzes the JSON lines of list --json and query --json with hostile
// paths, names and values: each line must be byte for byte what a JSON
// writer makes of the same document (with DEL and the C1 controls escaped
// too), and a JSON reader must get every byte back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "stampel-attr/json_listing.h"
#include "stampel-attr/value_text.h"
#include "testing/lossless_text.h"

namespace {

void check(bool condition)
{
    if (!condition)
        abort();
}

using ordered_json = nlohmann::ordered_json;

std::string lossless(const std::string& text)
{
    return losslessText(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

ordered_json referenceValue(const file_attribute_value& value)
{
    const uint8_t* data = value.data.data();
    size_t length = value.data.size();
    switch (kindOfValue(value.type, length)) {
        case value_kind::text:
            return losslessText(data, textLength(data, length));
        case value_kind::int32:
            return int32Value(data);
        case value_kind::bytes:
            break;
    }
    return hexText(data, length);
}

// The writer escapes C0 controls only: DEL and C2 80 to C2 9F (the C1
// controls, whole characters in valid UTF-8) are escaped here.
std::string escapedWideControls(const std::string& json)
{
    std::string out;
    for (size_t i = 0; i < json.size(); i++) {
        auto byte = static_cast<uint8_t>(json[i]);
        uint8_t next = i + 1 < json.size() ? static_cast<uint8_t>(json[i + 1]) : 0;
        bool c1 = byte == 0xC2 && next >= 0x80 && next <= 0x9F;
        unsigned control = byte == 0x7F ? 0x7F : c1 ? next : 0;
        if (control == 0) {
            out += json[i];
            continue;
        }
        char escape[7];
        snprintf(escape, sizeof(escape), "\\u%04x", control);
        out += escape;
        i += byte == 0xC2 ? 1 : 0;
    }
    return out;
}

std::string referenceListing(const std::string& path, const named_attribute& attribute)
{
    ordered_json one = {{"name", lossless(attribute.name)},
                        {"type", typeCodeText(attribute.value.type)},
                        {"value", referenceValue(attribute.value)}};
    ordered_json file = {{"path", lossless(path)}, {"attributes", ordered_json::array({one})}};
    return escapedWideControls(file.dump());
}

std::string referenceMap(const std::string& path, const named_attribute& attribute)
{
    ordered_json map = ordered_json::object();
    map[lossless(attribute.name)] = referenceValue(attribute.value);
    ordered_json file = {{"path", lossless(path)}, {"attributes", std::move(map)}};
    return escapedWideControls(file.dump());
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
    check(line == referenceListing(path, attribute));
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
    check(map == referenceMap(path, attribute));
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
