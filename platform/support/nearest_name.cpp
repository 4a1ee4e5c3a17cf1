// Edit distance with one row of the table at a time.
#include "platform/support/nearest_name.h"

#include <algorithm>
#include <numeric>

// Computes edit distance in a single row of b.size() + 1 cells, and picks the candidate with the
// smallest distance by measuring each in turn.
size_t editDistance(std::string_view a, std::string_view b)
{
    std::vector<size_t> row(b.size() + 1);
    std::iota(row.begin(), row.end(), 0);
    for (size_t i = 1; i <= a.size(); i++) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); j++) {
            // This cell still holds the previous row's value; it is saved because the next column
            // needs it as its diagonal.
            size_t above = row[j];
            size_t replaced = diagonal + (a[i - 1] == b[j - 1] ? 0 : 1);
            row[j] = std::min({above + 1, row[j - 1] + 1, replaced});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::string nearestName(std::string_view name, const std::vector<std::string>& names)
{
    std::string nearest;
    size_t best = 0;
    for (const std::string& candidate : names) {
        size_t distance = editDistance(name, candidate);
        // The strict comparison keeps the earlier candidate on a tie.
        if (nearest.empty() || distance < best) {
            nearest = candidate;
            best = distance;
        }
    }
    return nearest;
}
