// Choosing scans. Kinds are ranked by how many files they usually yield:
// one value, a run of values, the values that share a prefix, all.
#include "platform/query/planner.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <tuple>
#include <variant>

#include "platform/query/pattern.h"
#include "platform/query/text_folding.h"

namespace query {

namespace {

struct term_shape {
    scan_kind kind;
    std::optional<bound> lower;
    std::optional<bound> upper;
    bool folded = false;  // the bounds are on the folded forms of the texts
};

// The smallest text above every text that starts with `prefix`, if any.
std::optional<std::string> successor(std::string prefix)
{
    while (!prefix.empty() && static_cast<unsigned char>(prefix.back()) == 0xFF)
        prefix.pop_back();
    if (prefix.empty())
        return std::nullopt;
    prefix.back() = static_cast<char>(static_cast<unsigned char>(prefix.back()) + 1);
    return prefix;
}

term_shape equalShape(const value& operand)
{
    const std::string* pattern = std::get_if<std::string>(&operand);
    if (pattern == nullptr)
        return {scan_kind::exact, bound{operand, true}, bound{operand, true}};
    bool exact;
    std::string prefix = patternPrefix(*pattern, &exact);
    if (exact)
        return {scan_kind::exact, bound{prefix, true}, bound{prefix, true}};
    if (prefix.empty())
        return {scan_kind::full, std::nullopt, std::nullopt};
    std::optional<std::string> end = successor(prefix);
    std::optional<bound> upper;
    if (end)
        upper = bound{*end, false};
    return {scan_kind::prefix, bound{std::move(prefix), true}, std::move(upper)};
}

// Which values `op` with `operand` can hold for, as bounds on what it
// compares.
term_shape comparedShape(comparison op, const value& operand)
{
    const bound at{operand, true};
    const bound beyond{operand, false};
    switch (op) {
    case comparison::equal:
        return equalShape(operand);
    case comparison::not_equal:
        break;
    case comparison::less:
        return {scan_kind::range, std::nullopt, beyond};
    case comparison::less_equal:
        return {scan_kind::range, std::nullopt, at};
    case comparison::greater:
        return {scan_kind::range, beyond, std::nullopt};
    case comparison::greater_equal:
        return {scan_kind::range, at, std::nullopt};
    }
    return {scan_kind::full, std::nullopt, std::nullopt};
}

// Which values of its index `term` can hold for, as a scan. A term that
// compares folded texts compares the folded form of each stored text,
// which the store keeps beside it: its bounds are on that form.
term_shape shapeOf(const term& term)
{
    // No run of stored bytes holds every padding of one playing time.
    if (term.playingTime)
        return {scan_kind::full, std::nullopt, std::nullopt};
    if (!term.ignoreCase)
        return comparedShape(term.op, term.operand);
    term_shape shape = comparedShape(term.op, value(term.foldedOperand));
    shape.folded = shape.kind != scan_kind::full;
    return shape;
}

// Narrows `current` to `added` where that is tighter: the larger lower
// bound (`isLower`) or the smaller upper one, exclusive on a tie.
void tighten(std::optional<bound>* current, const std::optional<bound>& added, bool isLower)
{
    if (!added)
        return;
    if (!*current || (isLower ? (*current)->limit < added->limit
                              : added->limit < (*current)->limit)) {
        *current = added;
        return;
    }
    if ((*current)->limit == added->limit)
        (*current)->inclusive = (*current)->inclusive && added->inclusive;
}

// One scan for terms on the same indexed attribute, all of which must
// hold. Bounds on the stored texts and bounds on their folded forms do not
// meet: the scan takes those of its best term's kind, of the stored texts
// on a tie.
index_scan groupScan(std::vector<term> terms, type_code type)
{
    std::vector<term_shape> shapes;
    for (const term& term : terms)
        shapes.push_back(shapeOf(term));
    auto best = std::min_element(shapes.begin(), shapes.end(),
                                 [](const term_shape& a, const term_shape& b) {
        return std::pair(a.kind, a.folded) < std::pair(b.kind, b.folded);
    });
    index_scan scan{terms[0].attribute, type, scan_kind::full, {}, {}, {}, best->folded};
    for (const term_shape& shape : shapes) {
        if (shape.folded != scan.folded)
            continue;
        scan.kind = std::min(scan.kind, shape.kind);
        tighten(&scan.lower, shape.lower, true);
        tighten(&scan.upper, shape.upper, false);
    }
    scan.filter = std::move(terms);
    return scan;
}

std::vector<index_scan> planNode(const node& expression, const indexed_attributes& indices);

scan_kind worstKind(const std::vector<index_scan>& scans)
{
    scan_kind worst = scan_kind::exact;
    for (const index_scan& scan : scans)
        worst = std::max(worst, scan.kind);
    return worst;
}

std::vector<index_scan> planAllOf(const node& expression, const indexed_attributes& indices)
{
    // The indexed terms by attribute, in the order the attributes appear.
    std::map<std::string_view, std::vector<term>> groups;
    for (const node& child : expression.children) {
        if (child.kind == node_kind::term && isIndexedTerm(child.term, indices))
            groups[child.term.attribute].push_back(child.term);
    }
    std::vector<index_scan> best;
    for (const node& child : expression.children) {
        std::vector<index_scan> scans;
        if (child.kind == node_kind::any_of) {
            scans = planNode(child, indices);
        } else {
            auto group = groups.find(child.term.attribute);
            if (group == groups.end() || group->second.empty())
                continue;
            type_code type = indices.find(group->first)->second;
            scans.push_back(groupScan(std::move(group->second), type));
            group->second.clear();
        }
        if (scans.empty())
            continue;
        if (best.empty() || std::make_tuple(worstKind(scans), scans.size()) <
                                std::make_tuple(worstKind(best), best.size()))
            best = std::move(scans);
    }
    return best;
}

std::vector<index_scan> planNode(const node& expression, const indexed_attributes& indices)
{
    std::vector<index_scan> scans;
    switch (expression.kind) {
    case node_kind::term:
        if (isIndexedTerm(expression.term, indices)) {
            type_code type = indices.find(expression.term.attribute)->second;
            scans.push_back(groupScan({expression.term}, type));
        }
        break;
    case node_kind::all_of:
        return planAllOf(expression, indices);
    case node_kind::any_of:
        for (const node& child : expression.children) {
            std::vector<index_scan> childScans = planNode(child, indices);
            if (childScans.empty())
                return {};
            std::move(childScans.begin(), childScans.end(), std::back_inserter(scans));
        }
        break;
    case node_kind::negation:
        break;
    }
    return scans;
}

bool withinBounds(const index_scan& scan, const value& stored)
{
    if (scan.lower && (stored < scan.lower->limit ||
                       (!scan.lower->inclusive && stored == scan.lower->limit)))
        return false;
    if (scan.upper && (scan.upper->limit < stored ||
                       (!scan.upper->inclusive && stored == scan.upper->limit)))
        return false;
    return true;
}

// A text folded, as a folded scan's bounds take it; a number as it is.
value foldedValue(const value& stored)
{
    const std::string* text = std::get_if<std::string>(&stored);
    return text != nullptr ? value(foldText(*text)) : stored;
}

struct limit_clause {
    const char* comparison;
    value limit;
};

// A scan's bounds as comparisons with the stored value (one = for a
// single value).
std::vector<limit_clause> limitsOf(const index_scan& scan)
{
    bool single = scan.lower && scan.upper && scan.lower->inclusive && scan.upper->inclusive &&
                  scan.lower->limit == scan.upper->limit;
    if (single)
        return {{"=", scan.lower->limit}};
    std::vector<limit_clause> limits;
    if (scan.lower)
        limits.push_back({scan.lower->inclusive ? ">=" : ">", scan.lower->limit});
    if (scan.upper)
        limits.push_back({scan.upper->inclusive ? "<=" : "<", scan.upper->limit});
    return limits;
}

// Limits numbered from ?2 in the order of `limits`, on `column`.
std::string limitsOn(const char* column, const std::vector<limit_clause>& limits)
{
    std::string text;
    for (size_t i = 0; i < limits.size(); i++)
        text += std::string(" AND ") + column + " " + limits[i].comparison + " ?"
                + std::to_string(i + 2);
    return text;
}

}  // namespace

std::vector<index_scan> planQuery(const normal_form& expression,
                                  const indexed_attributes& indices)
{
    return planNode(expression.root, indices);
}

bool scanSelects(const index_scan& scan, const value& stored)
{
    if (!withinBounds(scan, scan.folded ? foldedValue(stored) : stored))
        return false;
    return std::all_of(scan.filter.begin(), scan.filter.end(),
                       [&](const term& term) { return termHolds(term, stored); });
}

// A folded form is stored only where it differs from the text: the other
// texts are their own, found by their value. SQLite, which has no
// statistics of the store, would read the whole index for an OR of the
// two; each half names the index that answers it.
sql_condition scanCondition(const index_scan& scan)
{
    std::vector<limit_clause> limits = limitsOf(scan);
    sql_condition condition{"index_id = ?1", {}};
    for (const limit_clause& limit : limits)
        condition.parameters.push_back(limit.limit);
    if (!scan.folded || limits.empty()) {
        condition.where += limitsOn("value", limits);
        return condition;
    }
    condition.where += " AND entries.inode IN (SELECT inode FROM entries INDEXED BY"
                       " entries_by_folded WHERE index_id = ?1" + limitsOn("folded", limits)
                       + " UNION ALL SELECT inode FROM entries INDEXED BY entries_by_value"
                         " WHERE index_id = ?1" + limitsOn("value", limits)
                       + " AND folded IS NULL)";
    return condition;
}

}  // namespace query
