// Fuzzes the query language on arbitrary bytes: a syntax error must name
// a column within the text and draw a two-line diagram; an expression
// must print in a canonical form that parses back to itself, come out of
// pushNegations in normal form, and, against fixed indices and files,
// plan exactly when it is answerable, with every file that satisfies it
// yielded by some scan of its plan. Each pattern, against texts near it,
// must match as the reference matcher does, within the matcher's bound
// on its steps. The same text parsed with -i (ignoreCase) must keep its
// canonical form, plan as answerably and cover its files, and each of its
// patterns match a text as the reference matches the folded pattern
// against the folded text; a term on Audio:Length with a time must give
// one answer for every padding of a playing time. scripts/fuzz.sh gives
// every input a time limit, so that a slow one is a finding too.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/query/evaluator.h"
#include "platform/query/index_check.h"
#include "platform/query/parser.h"
#include "platform/query/pattern.h"
#include "platform/query/planner.h"
#include "platform/query/playing_time.h"
#include "platform/query/text_folding.h"
#include "testing/pattern_reference.h"
#include "testing/query_fixtures.h"

namespace {

void check(bool condition)
{
    if (!condition)
        abort();
}

const query::indexed_attributes kIndices = {
    {"Audio:Artist", B_STRING_TYPE}, {"Audio:Title", B_STRING_TYPE},
    {"Audio:Year", B_INT32_TYPE},    {"Audio:Track", B_INT32_TYPE},
    {"a", B_STRING_TYPE},            {"b", B_INT32_TYPE},
    {"Audio:Length", B_STRING_TYPE},
};

const attribute_map kFiles[] = {
    {{"Audio:Artist", textAttribute("The Beatles")}, {"Audio:Title", textAttribute("Hey Jude")},
     {"Audio:Year", numberAttribute(1968)}, {"Audio:Track", numberAttribute(3)}, {"name", textAttribute("hey_jude.mp3")},
     {"a", textAttribute("x")}, {"b", numberAttribute(0)}},
    {{"Audio:Artist", textAttribute("M\xC3\xB6tley Cr\xC3\xBC" "e")}, {"Audio:Title", textAttribute("[a]*?\\")},
     {"Audio:Year", numberAttribute(-1)}, {"name", textAttribute("\xFF\xFE")}, {"a", textAttribute("")},
     {"b", numberAttribute(INT32_MIN)}},
    {{"Audio:Artist", numberAttribute(5)}, {"Audio:Year", textAttribute("1968")}, {"a", numberAttribute(1)},
     {"b", textAttribute("1")}, {"Audio:Length", textAttribute(" 9:59")}},
    {{"Audio:Artist", textAttribute("BJ\xC3\x96RK \xC3\x9F\xEF\xAC\x81")}, {"Audio:Length", textAttribute("100:00")},
     {"Audio:Title", textAttribute("\xC4\xB0\xCC\x88\xFF")}, {"a", textAttribute("09:59")}},
    {},
};

int walkDepth(const query::node& node)
{
    int deepest = 0;
    for (const query::node& child : node.children)
        deepest = std::max(deepest, walkDepth(child));
    return deepest + 1;
}

void checkNormal(const query::node& node)
{
    check(node.kind != query::node_kind::negation);
    if (node.kind == query::node_kind::term)
        return;
    check(node.children.size() >= 2);
    for (const query::node& child : node.children) {
        check(child.kind != node.kind);
        checkNormal(child);
    }
}

void checkError(std::string_view text, const query::syntax_error& error)
{
    std::string prefix = "column " + std::to_string(error.column) + ": ";
    check(error.message.starts_with(prefix));
    check(error.column >= 1 && error.column <= text.size() + 1);
    std::string diagram = query::caretDiagram(text, error.column);
    check(diagram.ends_with("^\n"));
    size_t lines = 0;
    for (char c : diagram) {
        check(static_cast<unsigned char>(c) >= 0x20 || c == '\n');
        lines += c == '\n';
    }
    check(lines == 2);
}

// A file holding, for each attribute the expression names, the first
// value a term compares it with: one that satisfies many of its terms.
attribute_map fileOf(const query::node& node, attribute_map file = {})
{
    if (node.kind != query::node_kind::term) {
        for (const query::node& child : node.children)
            file = fileOf(child, std::move(file));
        return file;
    }
    const query::term& term = node.term;
    if (file.count(term.attribute))
        return file;
    if (const std::string* value = std::get_if<std::string>(&term.operand)) {
        file[term.attribute] = textAttribute(*value);
        return file;
    }
    int64_t value = std::get<int64_t>(term.operand);
    if (value >= INT32_MIN && value <= INT32_MAX)
        file[term.attribute] = numberAttribute(static_cast<int32_t>(value));
    return file;
}

// What the index store holds for `file` in the index of `attribute`.
std::optional<query::value> indexEntry(const attribute_map& file, const std::string& attribute,
                                       type_code type)
{
    auto found = file.find(attribute);
    if (found == file.end() || found->second.type != type)
        return std::nullopt;
    return query::comparedValue(found->second);
}

void checkPlanCovers(const query::normal_form& normal, const std::vector<query::index_scan>& plan,
                     const attribute_map& file)
{
    if (!query::evaluate(normal, lookupIn(file)))
        return;
    bool yielded = false;
    for (const query::index_scan& scan : plan) {
        std::optional<query::value> entry = indexEntry(file, scan.attribute, scan.type);
        yielded = yielded || (entry && query::scanSelects(scan, *entry));
    }
    check(yielded);
}

void checkPlan(const query::normal_form& normal)
{
    std::vector<query::index_scan> plan = query::planQuery(normal, kIndices);
    check(plan.empty() != query::isAnswerable(normal, kIndices));
    for (const query::index_scan& scan : plan) {
        check(kIndices.at(scan.attribute) == scan.type);
        check(!scan.filter.empty());
        query::sql_condition condition = query::scanCondition(scan);
        static const std::string_view kWheres[] = {
            "index_id = ?1",
            "index_id = ?1 AND value = ?2",
            "index_id = ?1 AND value >= ?2",
            "index_id = ?1 AND value > ?2",
            "index_id = ?1 AND value <= ?2",
            "index_id = ?1 AND value < ?2",
        };
        bool known = false;
        for (std::string_view where : kWheres)
            known = known || condition.where == where ||
                    condition.where.starts_with(std::string(where) + " AND value <");
        // A folded scan reads the folded forms and the texts that are their
        // own: the same limits on each.
        static const std::string kFolded = "index_id = ?1 AND entries.inode IN (SELECT inode"
                                           " FROM entries INDEXED BY entries_by_folded WHERE"
                                           " index_id = ?1 AND folded ";
        if (scan.folded)
            known = condition.where.starts_with(kFolded) &&
                    condition.where.ends_with(" AND folded IS NULL)");
        check(known);
        check(condition.where.find("?" + std::to_string(condition.parameters.size() + 1)) !=
              std::string::npos);
    }
    query::type_error typeError;
    if (!query::checkTypes(normal, kIndices, &typeError)) {
        check(typeError.message.starts_with("column " + std::to_string(typeError.column) + ": "));
        return;
    }
    if (plan.empty())
        return;
    for (const attribute_map& file : kFiles)
        checkPlanCovers(normal, plan, file);
    checkPlanCovers(normal, plan, fileOf(normal.root));
}

// The reference takes time in the square of the pattern's length: beyond
// this, only the bound on the steps is checked.
constexpr size_t kMaxReferenceLength = 1024;

void checkMatch(const query::term& term, std::string_view text)
{
    const std::string& pattern = std::get<std::string>(term.operand);
    size_t steps = query::patternMatchSteps(*term.pattern, text);
    check(steps <= (text.size() + 1) * (pattern.size() + 1) + pattern.size());
    if (pattern.size() <= kMaxReferenceLength && text.size() <= kMaxReferenceLength)
        check(query::matchesPattern(*term.pattern, text) ==
              referenceMatchesPattern(pattern, text));
}

// Each pattern against itself, itself with the last byte changed (which
// makes a matcher try every way before it fails), its literal start, and
// the fixed files' values.
void checkPatterns(const query::node& node, bool thorough)
{
    for (const query::node& child : node.children)
        checkPatterns(child, thorough);
    const query::term& term = node.term;
    if (node.kind != query::node_kind::term || !term.pattern)
        return;
    const std::string& pattern = std::get<std::string>(term.operand);
    checkMatch(term, pattern);
    if (!thorough)
        return;
    if (!pattern.empty()) {
        std::string changed = pattern;
        changed.back() = static_cast<char>(changed.back() ^ 0x01);
        checkMatch(term, changed);
    }
    bool exact;
    checkMatch(term, query::patternPrefix(pattern, &exact));
    for (const attribute_map& file : kFiles) {
        for (const auto& [name, attribute] : file) {
            if (attribute.type == B_STRING_TYPE)
                checkMatch(term, std::get<std::string>(*query::comparedValue(attribute)));
        }
    }
}

// A pattern term of -i against `text`: as the reference matches the
// folded pattern with the folded text, within the matcher's bound for
// the folded lengths.
void checkFoldedMatch(const query::term& term, std::string_view text)
{
    std::string folded = query::foldText(text);
    const std::string& pattern = term.foldedOperand;
    size_t steps = query::patternMatchSteps(*term.pattern, folded);
    check(steps <= (folded.size() + 1) * (pattern.size() + 1) + pattern.size());
    bool holds = query::termHolds(term, std::string(text));
    if (pattern.size() <= kMaxReferenceLength && folded.size() <= kMaxReferenceLength)
        check(holds == (referenceMatchesPattern(pattern, folded) ==
                        (term.op == query::comparison::equal)));
}

void checkFoldedPatterns(const query::node& node)
{
    for (const query::node& child : node.children)
        checkFoldedPatterns(child);
    const query::term& term = node.term;
    if (node.kind != query::node_kind::term || !term.ignoreCase || !term.pattern)
        return;
    check(term.foldedOperand == query::foldText(std::get<std::string>(term.operand)));
    checkFoldedMatch(term, std::get<std::string>(term.operand));
    checkFoldedMatch(term, term.foldedOperand);
    for (const attribute_map& file : kFiles) {
        for (const auto& [name, attribute] : file) {
            if (attribute.type == B_STRING_TYPE)
                checkFoldedMatch(term, std::get<std::string>(*query::comparedValue(attribute)));
        }
    }
}

// The term's own time, stored with each padding the tool writes, and the
// times a second on either side: one answer per time, and == holds for
// its own.
void checkPlayingTimes(const query::node& node)
{
    for (const query::node& child : node.children)
        checkPlayingTimes(child);
    const query::term& term = node.term;
    if (node.kind != query::node_kind::term || !term.playingTime)
        return;
    check(term.attribute == query::kPlayingTimeAttribute);
    if (const std::string* text = std::get_if<std::string>(&term.operand))
        check(query::playingTimeSeconds(*text) == term.playingTime);
    for (int64_t offset : {-1, 0, 1}) {
        int64_t seconds = *term.playingTime + offset;
        if (seconds < 0 || seconds > INT32_MAX)
            continue;
        std::string minutes = std::to_string(seconds / 60);
        std::string rest = std::string(1, static_cast<char>('0' + seconds % 60 / 10)) +
                           static_cast<char>('0' + seconds % 10);
        bool holds = query::termHolds(term, minutes + ":" + rest);
        for (const std::string& padding : {" ", "0", "  ", "000"})
            check(query::termHolds(term, padding + minutes + ":" + rest) == holds);
        if (offset == 0 && term.op == query::comparison::equal)
            check(holds);
    }
    check(!query::termHolds(term, query::value(*term.playingTime)));
}

void checkIgnoringCase(std::string_view text, const query::node& plain)
{
    query::node expression;
    query::syntax_error error;
    query::parse_options options;
    options.ignoreCase = true;
    check(query::parseExpression(text, &expression, &error, options));
    check(query::formatExpression(expression) == query::formatExpression(plain));
    query::normal_form normal = query::pushNegations(expression);
    checkNormal(normal.root);
    checkFoldedPatterns(normal.root);
    checkPlan(normal);
}

}  // namespace

// An input longer than this has each of its patterns matched once against
// itself, the longest text the checks make, which keeps the bound on the
// matcher's steps: the other checks match every pattern many times
// against texts as long as itself, which near the pattern cap takes far
// longer than the time an input may take under the fuzzer's
// instrumentation, and no fault they look for needs a long input.
constexpr size_t kMaxThoroughInput = 2048;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    query::node expression;
    query::syntax_error error;
    if (!query::parseExpression(text, &expression, &error)) {
        checkError(text, error);
        return 0;
    }
    check(walkDepth(expression) <= 2 * (static_cast<int>(query::kMaxNesting) + 1) + 1);

    // The canonical form may nest deeper than what was written, or be
    // longer; within the bounds it parses back to itself.
    std::string canonical = query::formatExpression(expression);
    query::node again;
    if (query::parseExpression(canonical, &again, &error))
        check(query::formatExpression(again) == canonical);
    else
        check(error.message.ends_with("levels deep") || error.message.ends_with("bytes"));

    query::normal_form normal = query::pushNegations(expression);
    checkNormal(normal.root);
    bool thorough = size <= kMaxThoroughInput;
    checkPatterns(normal.root, thorough);
    check(query::attributeNames(normal).size() <= size);
    if (!thorough)
        return 0;
    checkPlayingTimes(normal.root);
    checkPlan(normal);
    checkIgnoringCase(text, expression);
    return 0;
}
