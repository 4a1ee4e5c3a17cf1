// Texts that come from files (paths, attribute names, values) as the
// subcommands show them, in their output and in their messages alike.
#pragma once

#include <string>

// Returns `text` (a path or an attribute name) escaped for one line of
// output or of a message.
std::string shownText(const std::string& text);

// Returns shownText(`text`) between single quotes, as messages name files,
// attributes and values.
std::string quotedText(const std::string& text);
