// Writes the seed corpus of query_fuzz: expressions of every shape the
// language has, a few that are just short of its bounds (a pattern of the
// longest length among them), and faults.
#include <string>
#include <vector>

#include "testing/seed_corpus.h"

namespace {

std::string repeated(const std::string& text, int times)
{
    std::string result;
    for (int i = 0; i < times; i++)
        result += text;
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> seeds = {
        "Audio:Artist == \"The Beatles\"",
        "Audio:Artist == \"*[bB][eE][aA][tT][lL][eE][sS]*\" && Audio:Year >= 1965 && "
        "Audio:Year <= 1969",
        "(Audio:Artist == \"Be*\" || Audio:Title == \"H?y [^a-z]ude\") && !(name == \"*live*\")",
        "!(Audio:Year < 1965 || Audio:Year > 1969) && Audio:Genre != \"Live\"",
        "a == \"AC\\*DC \\\\ \\\"x\\\"\" || b < -2147483648 || b > 9223372036854775807",
        "a < \"M\" && a >= \"\xC3\xA9\xFF\" && b != 0 || !!(a == \"[]a-]*\")",
        "\t(\na\r==\"x\" )\t|| ( b==1&&a!=\"y\")",
        repeated("(", 199) + "a == 1" + repeated(")", 199),
        repeated("!", 200) + "b == 2",
        repeated("a == \"x*\" || ", 100) + "b == 3",
        // Patterns whose every [ has no ], and classes of many ranges.
        "a == \"*" + repeated("[", 2000) + "b\"",
        "a == \"*" + repeated("[", 8190) + "b\"",
        "a != \"*[^]" + repeated("[", 500) + "*?" + repeated("[a-z\\]]", 100) + "\"",
        "Audio:Title == \"" + repeated("*[a-cx-z\xC3\xA0-\xC3\xBF\\-]", 200) + "\"",
        // Playing times, and texts that -i folds.
        "Audio:Length > \"5:00\" && Audio:Length <= 6000 || Audio:Length == \" 9:59\"",
        "Audio:Length != \"1:02:03\" && !(Audio:Length < \"09:59\") || Audio:Length == \"1*\"",
        "Audio:Length >= 999999999999 || Audio:Length == \"999999999999:59:59\"",
        "Audio:Artist == \"bj\xC3\xB6rk*\" || a < \"\xC3\x9F\" || Audio:Title == \"[\xC3\x80-\xC3\x96]?\"",
        "Audio:Artist == \"*\xEF\xAC\x81\xC4\xB0\xCC\x88\xFF*\" && a != \"\xCE\xA3*\"",
        // Faults.
        "a = 1",
        "a => \"x\" ~= 3",
        "a == \"unterminated\\\"",
        "(a == 1 && (b == 2)",
        "a == 1.5 || b == 12ab",
        "a == 99999999999999999999",
        "a == 1) || &b",
        repeated("(", 201),
    };
    return writeSeedCorpus(argc, argv, seeds);
}
