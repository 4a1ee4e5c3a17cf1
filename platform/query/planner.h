// The plan of a query: which parts of which indices to read. A plan is a
// union of index scans; every file a scan yields is a candidate, which
// the caller then checks against the whole expression on the file's live
// attributes, so a plan may yield too much but never too little.
//
// How a plan is made, from the normal form:
//   - a term on an indexed attribute (isIndexedTerm): one scan of its
//     index;
//   - an ||: the scans of all its children;
//   - an &&: the scans of its most selective answerable child. The terms
//     that are its children group by attribute, each group one scan whose
//     bounds meet all of the group's (year >= 1965 && year <= 1969 is one
//     scan of [1965, 1969]); a group, or an || child, is ranked by its
//     kind, best first:
//       exact   an == on a number, or on a text without wildcards;
//       range   a <, >, <= or >= on a number or a text;
//       prefix  an == on a pattern with a literal start ("Beat*" reads
//               ["Beat", "Beau"));
//       full    the whole index (a leading wildcard, a !=, a term that
//               compares playing times);
//     a term that compares folded texts (query -i) has the kind of its
//     folded operand, its bounds on the folded forms of the stored texts
//     (== "BJÖRK" reads the texts that fold to "bjork"), which do not meet
//     bounds on the stored texts themselves: a group's scan takes the
//     bounds of its best term's kind, on the stored texts on a tie;
//     a group by its best term's kind, an || child by its worst scan's;
//     at equal kinds the fewer scans win, then the child written first.
// A scan carries the terms of its group: a stored value that fails any of
// them (checked in memory with scanSelects) is no candidate, so that a
// full scan for "*beatles*" reads no file whose stored value does not
// match. (A file retagged behind the index's back may match now and not
// be found; it was not found before either.)
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/support/constants.h"
#include "platform/query/expression.h"
#include "platform/query/index_check.h"

namespace query {

enum class scan_kind { exact, range, prefix, full };

// One end of a range of stored values: a text for a B_STRING_TYPE index,
// a number for a B_INT32_TYPE one.
struct bound {
    value limit;
    bool inclusive;
};

struct index_scan {
    std::string attribute;
    type_code type;  // the index's, B_STRING_TYPE or B_INT32_TYPE
    scan_kind kind;
    std::optional<bound> lower;  // none: from the smallest value
    std::optional<bound> upper;  // none: to the largest value
    std::vector<term> filter;    // each must hold on the stored value
    bool folded = false;         // the bounds are on foldText of the stored texts
};

// Returns the scans whose union holds every file that may satisfy
// `expression`; none when it is not answerable (see isAnswerable).
std::vector<index_scan> planQuery(const normal_form& expression,
                                  const indexed_attributes& indices);

// True when a stored value `stored` of the scan's index is one that
// `scan` yields: within its bounds (its folded form within them for a
// folded scan), and satisfying every term of its filter.
bool scanSelects(const index_scan& scan, const value& stored);

// A scan in SQL over the index store's table
//   entries(index_id INTEGER, inode INTEGER, value, folded TEXT)
// (texts stored as TEXT without their NUL, numbers as INTEGER; `folded`
// is foldText of a text where that differs from it, else NULL; indices
// entries_by_value on (index_id, value) and entries_by_folded on
// (index_id, folded) where folded is not NULL): `where` is
// the condition, with ?1 for the index's id, which the caller binds, and
// ?2, ?3, ... for `parameters` in order, to be bound as TEXT for a text
// and INTEGER for a number. `where` is one of a few fixed texts: no value
// is ever part of it. Run as
//   SELECT entries.inode, value FROM entries WHERE <where>
// (a join may add tables that have none of the entries' column names).
struct sql_condition {
    std::string where;
    std::vector<value> parameters;
};
sql_condition scanCondition(const index_scan& scan);

}  // namespace query
