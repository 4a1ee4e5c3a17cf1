// The JSON forms of list and query: one object per file, on one line of
// its own (JSON Lines), so that a listing of many files is read a line at
// a time. Both write paths, names and values by one rule (losslessText),
// so that every byte of them can be had back.
#pragma once

#include <string>
#include <vector>

#include "stampel-attr/file_attribute.h"

// One attribute of a file, read whole.
struct named_attribute {
    std::string name;
    file_attribute_value value;
};

// Returns the JSON object for the file at `path` and its `attributes`, in
// their order, without a line feed:
//   {"path":P,"attributes":[{"name":N,"type":T,"value":V},...]}
// P, N and the value of a text (CSTR, MIMS; without its terminating NUL)
// are losslessText; T is typeCodeText; V is a number for a LONG of 4
// bytes and hex text for any other value. Any bytes make a valid line:
// its strings are valid UTF-8 by construction. Control characters (C0,
// DEL, C1) come out as JSON escapes (\n, \u001b), so that the line is safe
// to show on a terminal.
std::string jsonListing(const std::string& path, const std::vector<named_attribute>& attributes);

// Returns the JSON object of query --json for the file at `path` and its
// `attributes`, in their order, without a line feed:
//   {"path":P,"attributes":{N:V,...}}
// P, N and V as jsonListing writes them; names are keys, as a file has
// each name once (and losslessText gives two names two keys). Any bytes
// make a valid line.
std::string jsonAttributeMap(const std::string& path,
                             const std::vector<named_attribute>& attributes);
