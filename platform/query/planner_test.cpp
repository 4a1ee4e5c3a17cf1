// The planner's choice of scans and their bounds, and their SQL run on
// an entries table in SQLite.
#include "platform/query/planner.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/query/parser.h"
#include "testing/query_fixtures.h"

namespace {

std::string valueText(const query::value& value)
{
    if (const int64_t* number = std::get_if<int64_t>(&value))
        return std::to_string(*number);
    return std::string("\"").append(std::get<std::string>(value)).append("\"");
}

// A scan as "attribute kind [lower, upper) | filter", an open end shown
// as nothing.
std::string describe(const query::index_scan& scan)
{
    static const char* const kKinds[] = {"exact", "range", "prefix", "full"};
    std::string text = scan.attribute + " " + kKinds[static_cast<int>(scan.kind)] + " ";
    if (scan.lower)
        text.append(scan.lower->inclusive ? "[" : "(").append(valueText(scan.lower->limit));
    else
        text += "(";
    text += ", ";
    text += scan.upper ? valueText(scan.upper->limit) + (scan.upper->inclusive ? "]" : ")") : ")";
    for (size_t i = 0; i < scan.filter.size(); i++) {
        query::node term{query::node_kind::term, scan.filter[i], {}};
        text.append(i == 0 ? " | " : " && ").append(query::formatExpression(term));
    }
    return text;
}

std::string planOf(const std::string& text)
{
    std::string plan;
    for (const query::index_scan& scan : query::planQuery(normalFormOf(text), kSongIndices))
        plan.append(plan.empty() ? "" : " ; ").append(describe(scan));
    return plan;
}

struct plan_case {
    std::string text;
    std::string plan;  // the scans as describe shows them, separated by " ; "
};

void expectPlans(const std::vector<plan_case>& cases)
{
    for (const plan_case& c : cases)
        EXPECT_EQ(planOf(c.text), c.plan) << c.text;
}

}  // namespace

TEST(QueryPlanner, ScansFollowTheTerms)
{
    expectPlans({
        {"Audio:Artist == \"Beatles\"",
         "Audio:Artist exact [\"Beatles\", \"Beatles\"] | Audio:Artist == \"Beatles\""},
        {"Audio:Artist == \"AC\\*DC\"", "Audio:Artist exact [\"AC*DC\", \"AC*DC\"] | "
                                        "Audio:Artist == \"AC\\\\*DC\""},
        {"Audio:Year == 1969", "Audio:Year exact [1969, 1969] | Audio:Year == 1969"},
        {"Audio:Year < 1969", "Audio:Year range (, 1969) | Audio:Year < 1969"},
        {"Audio:Year >= 1969", "Audio:Year range [1969, ) | Audio:Year >= 1969"},
        {"Audio:Title > \"M\"", "Audio:Title range (\"M\", ) | Audio:Title > \"M\""},
        {"Audio:Artist == \"Beat*\"",
         "Audio:Artist prefix [\"Beat\", \"Beau\") | Audio:Artist == \"Beat*\""},
        {"Audio:Artist == \"a\xFF\xFF?\"",
         "Audio:Artist prefix [\"a\xFF\xFF\", \"b\") | Audio:Artist == \"a\xFF\xFF?\""},
        {"Audio:Artist == \"\xFF[a]\"",
         "Audio:Artist prefix [\"\xFF\", ) | Audio:Artist == \"\xFF[a]\""},
        {"Audio:Artist == \"*beatles*\"", "Audio:Artist full (, ) | Audio:Artist == \"*beatles*\""},
        {"Audio:Artist != \"Beatles\"", "Audio:Artist full (, ) | Audio:Artist != \"Beatles\""},
        {"Audio:Year != 1969", "Audio:Year full (, ) | Audio:Year != 1969"},
        // Numbers compare as numbers, beyond 32 bits too.
        {"Audio:Year > 9999999999", "Audio:Year range (9999999999, ) | Audio:Year > 9999999999"},
    });
}

TEST(QueryPlanner, AllOfTakesItsMostSelectiveChild)
{
    expectPlans({
        // Terms on one attribute make one scan within all their bounds.
        {"Audio:Year >= 1965 && Audio:Year <= 1969",
         "Audio:Year range [1965, 1969] | Audio:Year >= 1965 && Audio:Year <= 1969"},
        {"Audio:Year > 1965 && name == \"x\" && Audio:Year < 1969 && Audio:Year >= 1966",
         "Audio:Year range [1966, 1969) | Audio:Year > 1965 && Audio:Year < 1969 && "
         "Audio:Year >= 1966"},
        {"Audio:Year >= 1965 && Audio:Year > 1965",
         "Audio:Year range (1965, ) | Audio:Year >= 1965 && Audio:Year > 1965"},
        {"Audio:Title >= \"M\" && Audio:Title < \"N\"",
         "Audio:Title range [\"M\", \"N\") | Audio:Title >= \"M\" && Audio:Title < \"N\""},
        {"Audio:Artist != \"Beatles\" && Audio:Artist == \"Be*\"",
         "Audio:Artist prefix [\"Be\", \"Bf\") | Audio:Artist != \"Beatles\" && "
         "Audio:Artist == \"Be*\""},
        {"Audio:Year == 1969 && Audio:Year < 1960",
         "Audio:Year exact [1969, 1960) | Audio:Year == 1969 && Audio:Year < 1960"},
        // exact before range before prefix before full.
        {"Audio:Artist == \"*x*\" && Audio:Year >= 1960 && Audio:Title == \"Help\"",
         "Audio:Title exact [\"Help\", \"Help\"] | Audio:Title == \"Help\""},
        {"Audio:Artist == \"Be*\" && Audio:Year >= 1960",
         "Audio:Year range [1960, ) | Audio:Year >= 1960"},
        {"Audio:Artist == \"*x\" && Audio:Title == \"Be*\"",
         "Audio:Title prefix [\"Be\", \"Bf\") | Audio:Title == \"Be*\""},
        {"Audio:Artist == \"Help\" && Audio:Title == \"Help\"",
         "Audio:Artist exact [\"Help\", \"Help\"] | Audio:Artist == \"Help\""},
        // Terms no index answers are left to the check of the candidates.
        {"name == \"x\" && Audio:Artist == \"*a*\"",
         "Audio:Artist full (, ) | Audio:Artist == \"*a*\""},
        {"Audio:Year == \"x\" && Audio:Artist == \"y\"",
         "Audio:Artist exact [\"y\", \"y\"] | Audio:Artist == \"y\""},
        // Negations are pushed in first.
        {"!(Audio:Year < 1965 || Audio:Year > 1969)",
         "Audio:Year range [1965, 1969] | Audio:Year >= 1965 && Audio:Year <= 1969"},
    });
}

TEST(QueryPlanner, AnyOfUnitesItsChildren)
{
    expectPlans({
        {"Audio:Artist == \"A\" || Audio:Year < 3",
         "Audio:Artist exact [\"A\", \"A\"] | Audio:Artist == \"A\" ; "
         "Audio:Year range (, 3) | Audio:Year < 3"},
        // An || child counts as its worst scan; at a tie the fewer scans win.
        {"(Audio:Artist == \"A\" || Audio:Title == \"B\") && Audio:Year >= 1960",
         "Audio:Artist exact [\"A\", \"A\"] | Audio:Artist == \"A\" ; "
         "Audio:Title exact [\"B\", \"B\"] | Audio:Title == \"B\""},
        {"(Audio:Artist == \"A*\" || Audio:Title == \"B\") && Audio:Year >= 1960",
         "Audio:Year range [1960, ) | Audio:Year >= 1960"},
        {"(Audio:Artist == \"A\" || Audio:Title == \"B\") && Audio:Year == 1960",
         "Audio:Year exact [1960, 1960] | Audio:Year == 1960"},
        {"(Audio:Artist == \"A\" || name == \"B\") && Audio:Year != 1960",
         "Audio:Year full (, ) | Audio:Year != 1960"},
        {"Audio:Artist == \"A\" || "
         "(Audio:Year >= 1 && (Audio:Title == \"x\" || Audio:Title == \"y\"))",
         "Audio:Artist exact [\"A\", \"A\"] | Audio:Artist == \"A\" ; "
         "Audio:Title exact [\"x\", \"x\"] | Audio:Title == \"x\" ; "
         "Audio:Title exact [\"y\", \"y\"] | Audio:Title == \"y\""},
        // Not answerable: no plan.
        {"name == \"x\"", ""},
        {"Audio:Artist == \"A\" || name == \"x\"", ""},
        {"!(Audio:Artist == \"A\" && name == \"x\")", ""},
    });
}

TEST(QueryPlanner, ScanConditionsBindEveryValue)
{
    struct sql_case {
        std::string text;
        std::string where;
        std::vector<query::value> parameters;
    };
    const sql_case cases[] = {
        {"Audio:Artist == \"x' OR 1=1 --\"", "index_id = ?1 AND value = ?2",
         {std::string("x' OR 1=1 --")}},
        {"Audio:Year == 7", "index_id = ?1 AND value = ?2", {int64_t{7}}},
        {"Audio:Year >= 1 && Audio:Year <= 2", "index_id = ?1 AND value >= ?2 AND value <= ?3",
         {int64_t{1}, int64_t{2}}},
        {"Audio:Year > 1 && Audio:Year < 2", "index_id = ?1 AND value > ?2 AND value < ?3",
         {int64_t{1}, int64_t{2}}},
        {"Audio:Year < 2", "index_id = ?1 AND value < ?2", {int64_t{2}}},
        {"Audio:Artist == \"ab*\"", "index_id = ?1 AND value >= ?2 AND value < ?3",
         {std::string("ab"), std::string("ac")}},
        {"Audio:Artist == \"*\"", "index_id = ?1", {}},
    };
    for (const sql_case& c : cases) {
        std::vector<query::index_scan> scans = query::planQuery(normalFormOf(c.text), kSongIndices);
        ASSERT_EQ(scans.size(), 1u) << c.text;
        query::sql_condition condition = query::scanCondition(scans[0]);
        EXPECT_EQ(condition.where, c.where) << c.text;
        EXPECT_EQ(condition.parameters, c.parameters) << c.text;
    }
}

namespace {

// Index 1 and index 3 hold the same texts, index 2 numbers.
class PlannedScans : public testing::Test {
protected:
    void SetUp() override
    {
        const std::string texts[] = {"Beatles", "Beau", "Beat", "Beatles live", "The Beatles",
                                     "a\xFF", "b", "Be", "", "\xC3\xA9", std::string("B\0e", 3)};
        int64_t inode = 1;
        for (const std::string& text : texts) {
            fTable.Insert(1, inode, text);
            fTable.Insert(3, 100 + inode, text);
            inode++;
        }
        for (int64_t year : {1964, 1965, 1967, 1969, 1970, -5})
            fTable.Insert(2, inode++, year);
    }

    // The inodes the plan of `text` selects: the rows of each scan's SQL
    // that scanSelects keeps. Checks on the way that no row the SQL
    // leaves out of the scan's index would have been selected.
    std::set<int64_t> Selected(const std::string& text)
    {
        std::set<int64_t> inodes;
        for (const query::index_scan& scan : query::planQuery(normalFormOf(text), kSongIndices)) {
            int64_t index = scan.type == B_INT32_TYPE ? 2 : 1;
            std::set<int64_t> returned;
            query::sql_condition condition = query::scanCondition(scan);
            for (const auto& [inode, value] :
                 fTable.Select(condition.where, index, condition.parameters)) {
                returned.insert(inode);
                if (query::scanSelects(scan, value))
                    inodes.insert(inode);
            }
            for (const auto& [inode, value] : fTable.Select("index_id = ?1", index, {})) {
                if (!returned.count(inode)) {
                    EXPECT_FALSE(query::scanSelects(scan, value)) << text << " misses " << inode;
                }
            }
        }
        return inodes;
    }

    EntriesTable fTable;
};

}  // namespace

TEST_F(PlannedScans, SelectWhatTheTermsHoldFor)
{
    struct scan_case {
        std::string text;
        std::set<int64_t> inodes;
    };
    const scan_case cases[] = {
        {"Audio:Artist == \"Beatles\"", {1}},
        {"Audio:Artist == \"Bea*\"", {1, 2, 3, 4}},
        {"Audio:Artist == \"Be*\"", {1, 2, 3, 4, 8}},
        {"Audio:Artist == \"Beat?*\"", {1, 4}},
        {"Audio:Artist == \"*Beatles*\"", {1, 4, 5}},
        {"Audio:Artist == \"*[bB]eatles\"", {1, 5}},
        {"Audio:Artist == \"a\xFF*\"", {6}},
        {"Audio:Artist == \"?\"", {7, 10}},
        {"Audio:Artist == \"\"", {9}},
        {"Audio:Artist != \"Be*\"", {5, 6, 7, 9, 10, 11}},
        {"Audio:Artist < \"Be\"", {9, 11}},
        {"Audio:Artist >= \"Beau\" && Audio:Artist < \"b\"", {2, 5, 6}},
        {"Audio:Artist > \"b\"", {10}},
        {"Audio:Year >= 1965 && Audio:Year <= 1969", {13, 14, 15}},
        {"Audio:Year > 1965 && Audio:Year < 1969", {14}},
        {"Audio:Year < 0 || Audio:Year == 1970", {16, 17}},
        {"!(Audio:Year >= 1965)", {12, 17}},
        {"Audio:Year > 9999999999 || Audio:Year < -9999999999", {}},
    };
    for (const scan_case& c : cases)
        EXPECT_EQ(Selected(c.text), c.inodes) << c.text;
}

// Neither playing times nor folded texts bound a run of stored bytes:
// their scans read the whole index, the terms the filter; other terms of
// the && still narrow it.
TEST(QueryPlanner, PlayingTimesAndFoldedTextsScanTheWholeIndex)
{
    expectPlans({
        {"Audio:Length > \"5:00\"", "Audio:Length full (, ) | Audio:Length > \"5:00\""},
        {"Audio:Length <= 300", "Audio:Length full (, ) | Audio:Length <= 300"},
        {"Audio:Length == \" 5*\"",
         "Audio:Length prefix [\" 5\", \" 6\") | Audio:Length == \" 5*\""},
        {"Audio:Length >= \"4:00\" && Audio:Year == 1969",
         "Audio:Year exact [1969, 1969] | Audio:Year == 1969"},
    });
    query::node tree;
    query::syntax_error error;
    query::parse_options options;
    options.ignoreCase = true;
    ASSERT_TRUE(query::parseExpression("Audio:Artist == \"Bj\xC3\xB6rk\" && Audio:Year < 1970",
                                       &tree, &error, options));
    std::vector<query::index_scan> scans =
        query::planQuery(query::pushNegations(tree), kSongIndices);
    ASSERT_EQ(scans.size(), 1u);
    EXPECT_EQ(describe(scans[0]), "Audio:Year range (, 1970) | Audio:Year < 1970");
    ASSERT_TRUE(query::parseExpression("Audio:Artist == \"BJ\xC3\x96RK\"", &tree, &error,
                                       options));
    scans = query::planQuery(query::pushNegations(tree), kSongIndices);
    ASSERT_EQ(scans.size(), 1u);
    EXPECT_EQ(scans[0].kind, query::scan_kind::full);
    EXPECT_TRUE(query::scanSelects(scans[0], std::string("Bj\xC3\xB6rk")));
    EXPECT_TRUE(query::scanSelects(scans[0], std::string("bjork")));
    EXPECT_FALSE(query::scanSelects(scans[0], std::string("Bjorn")));
}
