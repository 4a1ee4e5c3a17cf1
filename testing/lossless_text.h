// Reading back the lossless text of stampel-attr list --json, to check
// that the bytes come back whole.
#pragma once

#include <optional>
#include <string>

// Returns the bytes that `text` stands for: "\\" is one backslash, "\x"
// and two hex digits one byte, anything else itself; nullopt for a
// backslash followed by anything else.
std::optional<std::string> fromLosslessText(const std::string& text);
