// Messages as a short list of fields: a message holds a handful of them,
// so a linear search beats any map.
#include "platform/support/message.h"

#include <cerrno>
#include <cstring>

// Stores typed values under field names and reads them back by position. The public Add and Find
// calls are thin wrappers over the private Add and Find, and both of those locate a field through
// FieldIndex, whose answer of fFields.size() means absent. A field's type code is fixed by its
// first value and checked on every later add and lookup, which is why std::get in the wrappers
// meets the right alternative.
status_t BMessage::AddString(const char* name, const char* value)
{
    if (value == nullptr)
        return statusFromErrno(EINVAL);
    return Add(name, B_STRING_TYPE, std::string(value));
}

status_t BMessage::AddInt32(const char* name, int32_t value)
{
    return Add(name, B_INT32_TYPE, value);
}

status_t BMessage::AddBool(const char* name, bool value)
{
    return Add(name, B_BOOL_TYPE, value);
}

status_t BMessage::FindString(const char* name, int32_t index, const char** value) const
{
    const BMessage::value* item = nullptr;
    status_t status = Find(name, B_STRING_TYPE, index, &item);
    // The caller's pointer is written only on success, and it points into the stored string, not
    // at a copy.
    if (status == B_OK)
        *value = std::get<std::string>(*item).c_str();
    return status;
}

status_t BMessage::FindInt32(const char* name, int32_t index, int32_t* value) const
{
    const BMessage::value* item = nullptr;
    status_t status = Find(name, B_INT32_TYPE, index, &item);
    if (status == B_OK)
        *value = std::get<int32_t>(*item);
    return status;
}

status_t BMessage::FindBool(const char* name, int32_t index, bool* value) const
{
    const BMessage::value* item = nullptr;
    status_t status = Find(name, B_BOOL_TYPE, index, &item);
    if (status == B_OK)
        *value = std::get<bool>(*item);
    return status;
}

int32_t BMessage::CountValues(const char* name) const
{
    size_t index = FieldIndex(name);
    return index == fFields.size() ? 0 : static_cast<int32_t>(fFields[index].values.size());
}

void BMessage::MakeEmpty()
{
    fFields.clear();
}

status_t BMessage::Add(const char* name, type_code type, value item)
{
    if (name == nullptr)
        return statusFromErrno(EINVAL);
    size_t index = FieldIndex(name);
    // A new field lands at the old size, which index already holds, so the push below needs no
    // second search.
    if (index == fFields.size())
        fFields.push_back(field{name, type, {}});
    else if (fFields[index].type != type)
        return statusFromErrno(EINVAL);
    fFields[index].values.push_back(std::move(item));
    return B_OK;
}

status_t BMessage::Find(const char* name, type_code type, int32_t index,
                        const value** item) const
{
    size_t position = FieldIndex(name);
    if (position == fFields.size())
        return B_ENTRY_NOT_FOUND;
    const field& found = fFields[position];
    // Kind is checked before index, so a wrong kind gives EINVAL's status even when the index is
    // bad too.
    if (found.type != type)
        return statusFromErrno(EINVAL);
    if (index < 0 || static_cast<size_t>(index) >= found.values.size())
        return statusFromErrno(ERANGE);
    *item = &found.values[index];
    return B_OK;
}

size_t BMessage::FieldIndex(const char* name) const
{
    // Comparing a std::string with null is undefined, so a null name counts as absent.
    if (name == nullptr)
        return fFields.size();
    size_t index = 0;
    while (index < fFields.size() && fFields[index].name != name)
        index++;
    return index;
}
