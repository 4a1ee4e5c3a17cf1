// The planner's choice of scans and their bounds, and their SQL run on
// an entries table in SQLite.
#include "platform/query/planner.h"

#include <set>
#include <span>
#include <string>

#include <gtest/gtest.h>

#include "platform/query/parser.h"
#include "testing/query_fixtures.h"

namespace {

// Turns query texts into scans and compares them, as printed text, as SQL and as the rows they
// select. Text goes through a parser helper and pushNegations to planQuery; describe prints the
// resulting scans so that a whole plan is compared as one string. The fixture tests go further:
// they run the SQL of scanCondition on a filled table, pass the returned rows through scanSelects
// and compare the inodes left over. An ignoreCase flag runs through the helpers and picks the
// folding parser, so it must be the same for a case's text and its expected result.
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
    // Indexed by the number of the scan_kind, so the names must stay in the order of the enum: a
    // kind inserted or moved there without a change here prints the wrong name or reads past the
    // array.
    static const char* const kKinds[] = {"exact", "range", "prefix", "full"};
    std::string text = scan.attribute + " " + kKinds[static_cast<int>(scan.kind)]
                       + (scan.folded ? " folded " : " ");
    // An open end prints the same round bracket as an exclusive one, and only the absent value
    // tells them apart: Year < 1969 prints (, 1969) while Year > 1969 prints (1969, ).
    if (scan.lower)
        text.append(scan.lower->inclusive ? "[" : "(").append(valueText(scan.lower->limit));
    else
        text += "(";
    text += ", ";
    text += scan.upper ? valueText(scan.upper->limit) + (scan.upper->inclusive ? "]" : ")") : ")";
    for (size_t i = 0; i < scan.filter.size(); i++) {
        // formatExpression takes a node, so the bare term is wrapped in one without children. It
        // prints the canonical form, which may differ from the query as written: the pattern
        // AC\*DC comes back with its backslash doubled, while the bounds show the literal AC*DC.
        query::node term{query::node_kind::term, scan.filter[i], {}};
        text.append(i == 0 ? " | " : " && ").append(query::formatExpression(term));
    }
    return text;
}

// `text` parsed as query -i parses it, its negations pushed in.
query::normal_form foldedFormOf(const std::string& text)
{
    query::node tree;
    query::syntax_error error;
    query::parse_options options;
    options.ignoreCase = true;
    // EXPECT_TRUE records a failure but does not stop, so after a syntax error the caller goes on
    // with whatever is in the tree; the query text is printed to tell which case it was.
    EXPECT_TRUE(query::parseExpression(text, &tree, &error, options)) << text;
    return query::pushNegations(tree);
}

std::vector<query::index_scan> scansOf(const std::string& text, bool ignoreCase)
{
    // Both branches plan against the same indices, so a difference between two plans of one text
    // comes from the parse alone.
    return query::planQuery(ignoreCase ? foldedFormOf(text) : normalFormOf(text), kSongIndices);
}

std::string planOf(const std::string& text, bool ignoreCase = false)
{
    // Stays empty when planQuery returns no scans, which is how the cases expect an expression
    // that is not answerable. It also marks the first scan, which gets no separator, as describe
    // does not return an empty text.
    std::string plan;
    for (const query::index_scan& scan : scansOf(text, ignoreCase))
        plan.append(plan.empty() ? "" : " ; ").append(describe(scan));
    return plan;
}

struct plan_case {
    std::string text;
    std::string plan;  // the scans as describe shows them, separated by " ; "
};

void expectPlans(const std::vector<plan_case>& cases, bool ignoreCase = false)
{
    for (const plan_case& c : cases)
        EXPECT_EQ(planOf(c.text, ignoreCase), c.plan) << c.text;
}

}  // namespace

TEST(QueryPlanner, ScansFollowTheTerms)
{
    // The upper bound of a prefix is its start with the last byte raised by one: "Beat" ends
    // before "Beau". A byte FF can't be raised, so it is dropped and the byte before it raised
    // instead, which takes "a", FF, FF to "b". A start of FF alone leaves nothing to raise, and
    // the scan is open at the top.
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
    // Of several lower bounds the tightest counts: > 1965 and >= 1966 give [1966, and at the same
    // limit the exclusive one wins, so >= 1965 with > 1965 gives (1965. Bounds that contradict
    // each other are kept as they are: [1969, 1960) is a scan that yields no row, not a missing
    // plan. Year == "x" compares a number index with a text, so it is no indexed term and the
    // other child is taken.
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
    // The scans of an || inside an && join the outer union as a flat list: the nested case takes
    // the two exact Title scans over the Year range and ends with three scans in all. One child
    // that no index answers spoils its whole ||, so (Artist == "A" || name == "B") loses even to a
    // full scan of Year. Negating an && gives such an ||, which is why the last case has no plan.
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
        // In binding order, starting at ?2, because ?1 is the id of the index.
        std::vector<query::value> parameters;
    };
    // The quote and comment marks of the first text must turn up in the parameters and leave the
    // condition the same as for a plain name. An exact scan has two equal bounds but binds its
    // value once, and a scan without bounds binds nothing beyond the index's id.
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
    // This half finds the texts whose folded form differs from them, as only those have a value in
    // the folded column. It returns inodes, so the outer index_id = ?1 is still needed to pick the
    // row of this index and hand back its stored value.
    const std::string foldedPart = " AND entries.inode IN (SELECT inode FROM entries INDEXED BY"
                                   " entries_by_folded WHERE index_id = ?1";
    // This half finds the texts that are their own folded form, which have NULL in the folded
    // column and would be missed by the first half. Both halves name the same ?2 and ?3, so the
    // limits are bound once.
    const std::string storedPart = " UNION ALL SELECT inode FROM entries INDEXED BY"
                                   " entries_by_value WHERE index_id = ?1";
    const sql_case foldedCases[] = {
        {"Audio:Artist == \"BJ\xC3\x96RK' --\"",
         "index_id = ?1" + foldedPart + " AND folded = ?2" + storedPart
             + " AND value = ?2 AND folded IS NULL)",
         {std::string("bjork' --")}},
        {"Audio:Artist == \"Mot*\"",
         "index_id = ?1" + foldedPart + " AND folded >= ?2 AND folded < ?3" + storedPart
             + " AND value >= ?2 AND value < ?3 AND folded IS NULL)",
         {std::string("mot"), std::string("mou")}},
        {"Audio:Artist == \"*BJ\xC3\x96RK\"", "index_id = ?1", {}},
        {"Audio:Year == 7", "index_id = ?1 AND value = ?2", {int64_t{7}}},
    };
    for (bool ignoreCase : {false, true}) {
        // The two arrays differ in length and so in type; as spans they have one type, which the
        // conditional operator needs.
        for (const sql_case& c : ignoreCase ? std::span<const sql_case>(foldedCases)
                                                          : std::span<const sql_case>(cases)) {
            std::vector<query::index_scan> scans = scansOf(c.text, ignoreCase);
            // ASSERT_EQ leaves the test on a mismatch, so scans[0] below is not read from an empty
            // plan.
            ASSERT_EQ(scans.size(), 1u) << c.text;
            query::sql_condition condition = query::scanCondition(scans[0]);
            EXPECT_EQ(condition.where, c.where) << c.text;
            // The values are compared with their type, so a number bound as the text "7" would
            // fail here.
            EXPECT_EQ(condition.parameters, c.parameters) << c.text;
        }
    }
}

namespace {

// Index 1 and index 3 hold the same texts, index 2 numbers.
class PlannedScans : public testing::Test {
protected:
    // Runs before each test of the fixture. The expected sets name rows by inode, which follows
    // from the order of insertion: texts 1 to 11 in index 1 and 101 to 111 in index 3, years 12 to
    // 17 in index 2. A new text or year goes at the end of its list, and a new text still shifts
    // the years.
    void SetUp() override
    {
        // The last text holds a NUL byte, so its length is given; without it the string would end
        // after "B".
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
        // Texts that differ in case, accents or composition only, from
        // inode 201, in index 3, which the folded terms read.
        const std::string folding[] = {"BJ\xC3\x96RK", "bjork", "Bjo\xCC\x88rk",
                                       "M\xC3\xB6tley Cr\xC3\xBC" "e", "stra\xC3\x9F" "e",
                                       "STRASSE", "Bj\xC3\xB6rn"};
        inode = 201;
        for (const std::string& text : folding)
            fTable.Insert(3, inode++, text);
    }

    // The inodes the plan of `text` (parsed as query -i parses it with
    // `ignoreCase`, and its texts read from index 3) selects: the rows of
    // each scan's SQL that scanSelects keeps. Checks on the way that no row the SQL leaves out of the
    // scan's index would have been selected.
    std::set<int64_t> Selected(const std::string& text, bool ignoreCase = false)
    {
        // A set, because several scans of one plan may yield the same file.
        std::set<int64_t> inodes;
        for (const query::index_scan& scan : scansOf(text, ignoreCase)) {
            // The numbers here must match those SetUp fills. A folded query that also has a term
            // on the year still reads index 2 for that scan.
            int64_t index = scan.type == B_INT32_TYPE ? 2 : ignoreCase ? 3 : 1;
            // Holds what the SQL returned before scanSelects is asked. The SQL may return too much
            // but not too little: for "Beat?*" it gives inodes 1, 3 and 4, and scanSelects then
            // drops 3, whose text "Beat" has nothing for the ? to match.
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

    // GoogleTest makes a new fixture object for each test, so no test sees rows inserted by
    // another.
    EntriesTable fTable;
};

}  // namespace

TEST_F(PlannedScans, SelectWhatTheTermsHoldFor)
{
    struct scan_case {
        std::string text;
        std::set<int64_t> inodes;
    };
    // Texts are ordered by their bytes: capitals come before small letters, so "The Beatles" lies
    // between "Beau" and "b", and the text with the NUL byte lies below "Be". The pattern "?"
    // matches inode 10, a single character of two bytes, but not inode 6, an "a" followed by a
    // stray byte.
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

// The scans of folded terms read the folded forms that the store keeps
// only where they differ from the text, and the texts that are their own.
TEST_F(PlannedScans, SelectWhatTheFoldedTermsHoldFor)
{
    struct scan_case {
        std::string text;
        std::set<int64_t> inodes;
    };
    // Inode 202 is stored as "bjork", its own folded form, while 201 and 203 are found by their
    // folded column, so the first case needs both halves of the SQL. Both spellings of the German
    // word fold to "strasse". The last case unites rows of two indices. The literal before "E" is
    // split because the compiler would otherwise read the E as part of the hex escape.
    const scan_case cases[] = {
        {"Audio:Artist == \"bjork\"", {201, 202, 203}},
        {"Audio:Artist == \"Bj\xC3\xB6RK\"", {201, 202, 203}},
        {"Audio:Artist == \"motley*\"", {204}},
        {"Audio:Artist == \"STRA\xC3\x9F" "E\"", {205, 206}},
        {"Audio:Artist == \"beatles\"", {101}},
        {"Audio:Artist == \"BEA*\"", {101, 102, 103, 104}},
        {"Audio:Artist == \"bj*\" && Audio:Artist == \"*rn\"", {207}},
        {"Audio:Artist == \"*BEATLES*\"", {101, 104, 105}},
        {"Audio:Artist == \"E\"", {110}},
        {"Audio:Artist == \"A\xFF*\"", {106}},
        {"Audio:Artist < \"be\"", {106, 107, 109, 111}},
        {"Audio:Artist >= \"bjork\" && Audio:Artist <= \"BJORK\"", {201, 202, 203}},
        {"Audio:Artist != \"b*\"", {105, 106, 109, 110, 204, 205, 206}},
        {"Audio:Artist == \"bjork\" || Audio:Year == 1970", {201, 202, 203, 16}},
    };
    for (const scan_case& c : cases)
        EXPECT_EQ(Selected(c.text, true), c.inodes) << c.text;
}

// Playing times bound no run of stored bytes: their scans read the whole
// index, the terms the filter; other terms of the && still narrow it.
TEST(QueryPlanner, PlayingTimesScanTheWholeIndex)
{
    // As texts "10:00" sorts before "9:59", though it is 600 seconds against 599, so a range of
    // texts would lose files. " 5*" is a pattern and not a time, so it is compared as text and
    // does get bounds.
    expectPlans({
        {"Audio:Length > \"5:00\"", "Audio:Length full (, ) | Audio:Length > \"5:00\""},
        {"Audio:Length <= 300", "Audio:Length full (, ) | Audio:Length <= 300"},
        {"Audio:Length == \" 5*\"",
         "Audio:Length prefix [\" 5\", \" 6\") | Audio:Length == \" 5*\""},
        {"Audio:Length >= \"4:00\" && Audio:Year == 1969",
         "Audio:Year exact [1969, 1969] | Audio:Year == 1969"},
    });
}

// Folded terms are bounded on the folded forms, which do not meet bounds
// on the stored texts: of one attribute's terms, those of the best kind
// bound the scan.
TEST(QueryPlanner, FoldedTextsScanTheirFoldedForms)
{
    // The bounds show the folded operand and the filter the one that was written. Full scans are
    // not marked as folded, since they have no bounds to fold. In the last case "5:00" alone would
    // need a full scan, so "5*" sets the bounds, and both terms stay in the filter.
    expectPlans({
        {"Audio:Artist == \"BJ\xC3\x96RK\"",
         "Audio:Artist exact folded [\"bjork\", \"bjork\"] | Audio:Artist == \"BJ\xC3\x96RK\""},
        {"Audio:Artist == \"Mot*\"",
         "Audio:Artist prefix folded [\"mot\", \"mou\") | Audio:Artist == \"Mot*\""},
        {"Audio:Artist >= \"M\" && Audio:Artist < \"N\"",
         "Audio:Artist range folded [\"m\", \"n\") | Audio:Artist >= \"M\" && "
         "Audio:Artist < \"N\""},
        {"Audio:Artist == \"*x*\"", "Audio:Artist full (, ) | Audio:Artist == \"*x*\""},
        {"Audio:Artist != \"X\"", "Audio:Artist full (, ) | Audio:Artist != \"X\""},
        {"Audio:Artist == \"Bj\xC3\xB6rk\" && Audio:Year < 1970",
         "Audio:Artist exact folded [\"bjork\", \"bjork\"] | Audio:Artist == \"Bj\xC3\xB6rk\""},
        {"Audio:Year == 1969 && Audio:Artist == \"B*\"",
         "Audio:Year exact [1969, 1969] | Audio:Year == 1969"},
        // A playing time is no folded text: the prefix bounds the scan.
        {"Audio:Length == \"5:00\" && Audio:Length == \"5*\"",
         "Audio:Length prefix folded [\"5\", \"6\") | Audio:Length == \"5:00\" && "
         "Audio:Length == \"5*\""},
    }, true);
}
