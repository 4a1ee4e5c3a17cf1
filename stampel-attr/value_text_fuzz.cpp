// Fuzzes the value texts with hostile attribute bytes: every type and value
// must come out without a control byte and without anything left to
// escape, and the command-line readers must accept exactly what they
// promise.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "stampel-attr/value_text.h"

namespace {

void check(bool condition)
{
    if (!condition)
        abort();
}

std::string escape(std::string_view text)
{
    return escapeText(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Shown text holds no C0 control or DEL, and escaping it again changes
// only its backslashes: nothing in it is broken UTF-8 or a C1 control.
void checkShown(const std::string& shown)
{
    std::string doubled;
    for (char c : shown) {
        check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
        doubled += c;
        if (c == '\\')
            doubled += c;
    }
    check(escape(shown) == doubled);
}

bool isDecimal(std::string_view text)
{
    std::string_view digits = text.starts_with('-') ? text.substr(1) : text;
    if (digits.empty() || digits.size() > 18)
        return false;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

void checkInt32(std::string_view text)
{
    int32_t number = 0;
    bool accepted = parseInt32(text, &number);
    if (!isDecimal(text)) {
        // Not decimal, or too long to check against strtoll (leading
        // zeros can make a long text a small number).
        if (accepted)
            check(text.size() > 18);
        return;
    }
    long long expected = strtoll(std::string(text).c_str(), nullptr, 10);
    bool inRange = expected >= INT32_MIN && expected <= INT32_MAX;
    check(accepted == inRange);
    if (accepted)
        check(number == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    type_code type = 0;
    size_t header = size >= sizeof(type) ? sizeof(type) : 0;
    if (header > 0)
        memcpy(&type, data, header);
    for (bool cut : {false, true})
        checkShown(formatValue(type, data + header, size - header, cut));
    checkShown(typeCodeText(type));

    std::string_view text(reinterpret_cast<const char*>(data), size);
    checkShown(escape(text));
    checkInt32(text);
    return 0;
}
