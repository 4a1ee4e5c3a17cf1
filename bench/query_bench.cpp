// What the query language costs in memory, before any file or index is
// touched: parsing and planning an expression, filtering the stored
// values of a full index scan with a leading-wildcard pattern, and with
// -i (every stored value folded), evaluating
// an expression per candidate, and the matcher's worst cases, runs of [
// that no ] closes among them.
//
//   query_bench [VALUES]      (default 100000)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/query/evaluator.h"
#include "platform/query/parser.h"
#include "platform/query/pattern.h"
#include "platform/query/planner.h"
#include "testing/query_fixtures.h"

namespace {

constexpr int kRounds = 7;

using clock_type = std::chrono::steady_clock;

// The median of kRounds runs of `work`, in milliseconds.
double medianMilliseconds(const std::function<void()>& work)
{
    std::vector<double> times;
    for (int round = 0; round < kRounds; round++) {
        auto start = clock_type::now();
        work();
        std::chrono::duration<double, std::milli> elapsed = clock_type::now() - start;
        times.push_back(elapsed.count());
    }
    std::sort(times.begin(), times.end());
    return times[kRounds / 2];
}

// Artist names as a music collection has them, one in 50 a Beatles one.
std::vector<std::string> artistNames(int count)
{
    static const char* const kWords[] = {"The", "Rolling", "Stones", "Velvet", "Underground",
                                         "Pink", "Floyd", "Kinks", "Doors", "Who", "Byrds"};
    std::vector<std::string> names;
    for (int i = 0; i < count; i++) {
        if (i % 50 == 0) {
            names.push_back(i % 100 == 0 ? "The Beatles" : "BEATLES tribute band");
            continue;
        }
        names.push_back(std::string(kWords[i % 11]) + " " + kWords[(i / 11) % 11] + " " +
                        std::to_string(i));
    }
    return names;
}

}  // namespace

int main(int argc, char** argv)
{
    int count = argc > 1 ? atoi(argv[1]) : 100000;
    const query::indexed_attributes& indices = kSongIndices;
    const std::string typical =
        "Audio:Artist == \"*[bB][eE][aA][tT][lL][eE][sS]*\" && Audio:Year >= 1965 && "
        "Audio:Year <= 1969 && !(Audio:Title == \"*[Ll]ive*\")";

    int parses = 10000;
    double parsing = medianMilliseconds([&] {
        for (int i = 0; i < parses; i++)
            query::planQuery(normalFormOf(typical), indices);
    });
    printf("parse, push and plan a 4-term expression: %.2f us\n", parsing * 1000 / parses);

    std::vector<std::string> names = artistNames(count);
    std::vector<query::index_scan> plan =
        query::planQuery(normalFormOf("Audio:Artist == \"*[bB][eE][aA][tT][lL][eE][sS]*\""), indices);
    size_t kept = 0;
    double filtering = medianMilliseconds([&] {
        kept = 0;
        for (const std::string& name : names)
            kept += query::scanSelects(plan[0], query::value(name));
    });
    printf("filter %d stored values of a full scan with *[bB][eE]...*: %.2f ms (%zu kept)\n",
           count, filtering, kept);

    // -i: every stored value folded, ASCII and, one in 10, accented.
    std::vector<std::string> accented = names;
    for (size_t i = 5; i < accented.size(); i += 10)
        accented[i] = "M\xC3\xB6tley Cr\xC3\xBC" "e " + std::to_string(i);
    for (const char* pattern : {"\"THE BEATLES\"", "\"*beatles*\"", "\"motley*\""}) {
        query::node tree;
        query::syntax_error error;
        query::parse_options options;
        options.ignoreCase = true;
        query::parseExpression(std::string("Audio:Artist == ") + pattern, &tree, &error, options);
        std::vector<query::index_scan> folded =
            query::planQuery(query::pushNegations(tree), indices);
        double time = medianMilliseconds([&] {
            kept = 0;
            for (const std::string& name : accented)
                kept += query::scanSelects(folded[0], query::value(name));
        });
        printf("filter %d stored values of a full scan with -i %s: %.2f ms (%zu kept)\n", count,
               pattern, time, kept);
    }

    query::normal_form normal = normalFormOf(typical);
    attribute_map song = {
        {"Audio:Artist", textAttribute("The Beatles")},
        {"Audio:Year", numberAttribute(1967)},
        {"Audio:Title", textAttribute("Strawberry Fields Forever")},
    };
    query::attribute_lookup lookup = lookupIn(song);
    size_t matched = 0;
    double evaluating = medianMilliseconds([&] {
        matched = 0;
        for (int i = 0; i < count; i++)
            matched += query::evaluate(normal, lookup);
    });
    printf("evaluate the 4-term expression: %.3f us per candidate (attributes in memory)\n",
           evaluating * 1000 / count);

    // Against a run of a's: many stars, and one star that is tried at
    // every offset against a long literal (time pattern x text).
    std::string stars;
    for (int i = 0; i < 30; i++)
        stars += "*a";
    const std::pair<const char*, std::string> worstCases[] = {
        {"30 stars", stars + "b"},
        {"a star and 1000 literal characters", "*" + std::string(1000, 'a') + "b"},
    };
    for (const auto& worstCase : worstCases) {
        query::compiled_pattern compiled = query::compilePattern(worstCase.second);
        for (size_t length : {4096, 65536}) {
            std::string as(length, 'a');
            double worst = medianMilliseconds([&] { query::matchesPattern(compiled, as); });
            printf("matcher worst case, %s against %zu bytes: %.2f ms\n", worstCase.first,
                   length, worst);
        }
    }

    // Runs of [ that no ] closes, against values that match them up to
    // their last character: a thousand values of 255 bytes, and one of
    // 2000 bytes against a pattern of 16 KiB. Compiling is counted too.
    struct bracket_case {
        const char* name;
        std::string pattern;
        std::string value;
        int values;
    };
    const bracket_case bracketCases[] = {
        {"a 2000-byte *[[[...b against 1000 values of 255 bytes",
         "*" + std::string(1998, '[') + "b", std::string(254, '[') + "a", 1000},
        {"a 16 KiB *[[[...b against one value of 2000 bytes",
         "*" + std::string(16382, '[') + "b", std::string(1999, '[') + "a", 1},
    };
    for (const bracket_case& c : bracketCases) {
        double time = medianMilliseconds([&] {
            query::compiled_pattern compiled = query::compilePattern(c.pattern);
            for (int i = 0; i < c.values; i++)
                query::matchesPattern(compiled, c.value);
        });
        size_t steps = query::patternMatchSteps(query::compilePattern(c.pattern), c.value);
        printf("unclosed classes, %s: %.2f ms (%zu steps a value)\n", c.name, time, steps);
    }

    const std::string longestTerm = "a == \"" + std::string(query::kMaxPatternLength, '*') + "\"";
    std::string patterns = longestTerm;
    while (patterns.size() + 4 + longestTerm.size() <= query::kMaxExpressionLength)
        patterns += " || " + longestTerm;
    std::string longChain = "Audio:Year == 1";
    while (longChain.size() + 18 < query::kMaxExpressionLength)
        longChain += " || Audio:Year == 1";
    double longParse = medianMilliseconds([&] {
        query::planQuery(normalFormOf(longChain), indices);
        normalFormOf(patterns);
    });
    printf("parse and plan the longest expressions (64 KiB): %.2f ms\n", longParse);
    return 0;
}
