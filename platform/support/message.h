// A message: named fields, each an ordered list of values of one kind
// (text, int32 or bool). It carries attribute descriptions and file
// extensions to and from the MIME database.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/support/constants.h"
#include "platform/support/status.h"

class BMessage {
public:
    BMessage() = default;

    // Append `value` at the end of field `name`, making the field when it
    // is new. B_OK; an error for a null name or text, or for a field that
    // holds values of another kind.
    status_t AddString(const char* name, const char* value);
    status_t AddInt32(const char* name, int32_t value);
    status_t AddBool(const char* name, bool value);

    // Give value `index` (from 0) of field `name`: B_OK; B_ENTRY_NOT_FOUND
    // when there is no such field, an error for an index past the last
    // value or a field of another kind. A text stays valid until the
    // message changes.
    status_t FindString(const char* name, int32_t index, const char** value) const;
    status_t FindInt32(const char* name, int32_t index, int32_t* value) const;
    status_t FindBool(const char* name, int32_t index, bool* value) const;

    // The number of values of field `name`; 0 when there is none.
    int32_t CountValues(const char* name) const;
    // Removes every field.
    void MakeEmpty();

private:
    using value = std::variant<std::string, int32_t, bool>;
    struct field {
        std::string name;
        type_code type;
        std::vector<value> values;
    };

    status_t Add(const char* name, type_code type, value item);
    status_t Find(const char* name, type_code type, int32_t index, const value** item) const;
    // The position of field `name` in fFields, or fFields.size().
    size_t FieldIndex(const char* name) const;

    std::vector<field> fFields;
};
