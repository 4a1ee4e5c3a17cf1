// Texts compared without regard to case or accents (stampel-attr query
// -i): the form that two texts share when they differ only so.
#pragma once

#include <string>
#include <string_view>

namespace query {

// Returns `text` folded: each run of valid UTF-8 in canonical
// decomposition (NFD), with Unicode's full case folding applied, its
// result decomposed again and every nonspacing mark (general category
// Mn) dropped, so that "BJÖRK", "björk" and "bjork" all give "bjork" and
// "ß" gives "ss". A byte that is not part of valid UTF-8 (characters.h:
// a character of its own) is kept as it is, so it still equals only
// itself; ASCII folds to lower case. Never fails; the result of an
// empty text is empty.
std::string foldText(std::string_view text);
// The same into `folded`, whose room is reused: for a loop over many
// texts.
void foldText(std::string_view text, std::string* folded);

}  // namespace query
