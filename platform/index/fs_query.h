// Queries over this process's index store (fs_index.h): which files of a
// volume satisfy an expression of the query language (platform/query).
// The store names the candidates and each one is checked against the
// file's live attributes before it is given, so an answer is never
// stale: a file that was deleted, renamed or retagged since it was
// indexed is not given wrongly, and the records of one that is gone are
// removed. A query never walks a disk.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/query/evaluator.h"
#include "platform/query/expression.h"
#include "platform/query/index_check.h"
#include "platform/query/planner.h"
#include "platform/support/status.h"

// The ids (as dev_for_path gives them) of the volumes that have indices
// in the store, in the order they got their first one. No store: B_OK
// and none; else why the store cannot be read.
status_t fs_indexed_volumes(std::vector<int32_t>* devices);

// Sets `names` to the attribute names that some volume indexes, each once,
// sorted; none when there is no store. B_OK, or why the store cannot be
// read.
status_t fs_indexed_names(std::vector<std::string>* names);

// Sets `indices` to the name and type of every index of volume `device`;
// none when there is no store. ENODEV for an id dev_for_path did not
// give; else why the store cannot be read.
status_t fs_volume_index_types(int32_t device, query::indexed_attributes* indices);

// Where on a volume a query looks: every file, or those directly in the
// canonical folder `folder`, or with `subfolders` also those below it.
struct query_scope {
    std::optional<std::string> folder;
    bool subfolders = false;
};

// A file that satisfies a query: its canonical path, and the live values
// of the attributes the expression names (query::attributeNames, in that
// order), each absent where the file has none.
struct query_match {
    std::string path;
    std::vector<std::optional<query::attribute_value>> values;
};

// Appends to `matches` the files of volume `device` within `scope` that
// satisfy `expression`, whose plan over the volume's indices is `scans`
// (query::planQuery), in no particular order. A candidate is checked by
// its recorded path, not following a link, and must still be the file
// of the recorded inode. `stop` is asked before each scan, each stored
// value a scan filters and each candidate: EINTR, with part of the
// matches, once it says so; else B_OK, or why the store cannot be read.
status_t fs_query(int32_t device, const query::normal_form& expression,
                  const std::vector<query::index_scan>& scans, const query_scope& scope,
                  const std::function<bool()>& stop, std::vector<query_match>* matches);
