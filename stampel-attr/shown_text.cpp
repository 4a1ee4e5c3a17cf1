// Names are escaped in messages as in the output, so that a hostile file
// or attribute name cannot drive the terminal from standard error either.
#include "stampel-attr/shown_text.h"

#include <cstdint>

#include "stampel-attr/value_text.h"

std::string shownText(const std::string& text)
{
    return escapeText(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Built by appending: GCC 12 warns falsely (-Wrestrict) on "'" + a
// std::string when it optimises.
std::string quotedText(const std::string& text)
{
    std::string quoted("'");
    quoted.append(shownText(text)).append("'");
    return quoted;
}
