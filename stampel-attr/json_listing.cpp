// One file's attributes as a JSON object, written by nlohmann-json.
#include "stampel-attr/json_listing.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "stampel-attr/value_text.h"

namespace {

using ordered_json = nlohmann::ordered_json;

std::string lossless(const std::string& text)
{
    return losslessText(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

ordered_json jsonValue(const attribute_value& value)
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

// The writer escapes C0 controls only; DEL and the C1 controls (U+0080 to
// U+009F, C2 80 to C2 9F in UTF-8) it writes as they are. Outside strings
// JSON is ASCII without DEL, and in UTF-8 a C2 byte always starts a
// character, so each of these bytes or pairs is one whole character.
std::string escapeWideControls(const std::string& json)
{
    std::string out;
    out.reserve(json.size());
    for (size_t i = 0; i < json.size(); i++) {
        auto byte = static_cast<uint8_t>(json[i]);
        uint8_t next = i + 1 < json.size() ? static_cast<uint8_t>(json[i + 1]) : 0;
        uint32_t control = 0;
        if (byte == 0x7F)
            control = 0x7F;
        else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F)
            control = next;
        if (control == 0) {
            out += json[i];
            continue;
        }
        char escape[7];
        snprintf(escape, sizeof(escape), "\\u%04x", static_cast<unsigned>(control));
        out += escape;
        if (byte == 0xC2)
            i++;
    }
    return out;
}

}  // namespace

std::string jsonListing(const std::string& path, const std::vector<named_attribute>& attributes)
{
    ordered_json list = ordered_json::array();
    for (const named_attribute& attribute : attributes) {
        list.push_back({{"name", lossless(attribute.name)},
                        {"type", typeCodeText(attribute.value.type)},
                        {"value", jsonValue(attribute.value)}});
    }
    ordered_json file = {{"path", lossless(path)}, {"attributes", std::move(list)}};
    return escapeWideControls(file.dump());
}

std::string jsonAttributeMap(const std::string& path,
                             const std::vector<named_attribute>& attributes)
{
    ordered_json map = ordered_json::object();
    for (const named_attribute& attribute : attributes)
        map[lossless(attribute.name)] = jsonValue(attribute.value);
    ordered_json file = {{"path", lossless(path)}, {"attributes", std::move(map)}};
    return escapeWideControls(file.dump());
}
