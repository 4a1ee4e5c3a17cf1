// The nearest of a few names to one that was mistyped, for messages that
// suggest what was meant ("did you mean ...?").
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Returns the edit distance of `a` and `b`: the fewest bytes inserted,
// removed or replaced that make one the other.
size_t editDistance(std::string_view a, std::string_view b);

// Returns the name of `names` nearest to `name` by editDistance, the first
// of them on a tie; empty when `names` is empty.
std::string nearestName(std::string_view name, const std::vector<std::string>& names);
