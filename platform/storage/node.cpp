// Typed attributes over the host's extended attributes (xattr.h), on the
// descriptor of the node's handle, which never follows a link.
#include "platform/storage/node.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/storage/attribute_hooks.h"
#include "platform/storage/xattr.h"

namespace {

constexpr const char* kTypeAttribute = "BEOS:TYPE";
constexpr const char* kFreedesktopTypeAttribute = "user.mime_type";

// The type's extended attribute, named once: the type test runs on every
// file of every walk.
const char* typeXattrName()
{
    // Encoded on the first call and kept for the program's life, so the returned pointer stays
    // valid for every caller.
    static const std::string name = encodeAttributeName(kTypeAttribute);
    return name.c_str();
}

}  // namespace

namespace {

// readTypedAttribute of the extended attribute `xattrName`, into a
// std::string or into xattr_bytes.
template <typename Value>
status_t readTypedXattr(xattr_node node, const char* xattrName, type_code* type, Value* value)
{
    status_t status = readXattr(node, xattrName, value);
    // The type is decoded only after a good read. A value too short for its header becomes
    // EBADMSG, which keeps it apart from an absent one. B_OK therefore promises at least
    // kAttributeTypeHeaderSize bytes, and callers subtract that without checking again.
    if (status == B_OK && !decodeAttributeType(value->data(), value->size(), type))
        status = statusFromErrno(EBADMSG);
    return status;
}

template <typename Value>
status_t readTypedValue(xattr_node node, const char* name, type_code* type, Value* value)
{
    xattr_bytes xattrName;
    encodeAttributeName(name, &xattrName);
    return readTypedXattr(node, xattrName.data(), type, value);
}

// Appends the typed attributes' names in `list`, a run of NUL-terminated
// extended attribute names of which only ours are attributes.
void decodeAttributeNames(std::string_view list, std::vector<std::string>* names)
{
    std::string name;
    for (size_t start = 0; start < list.size();) {
        // A last name without its NUL makes find return npos, which the min turns into the end of
        // the list. For "a\0b", the first pass takes "a" and moves to 2; the second ends at 3,
        // takes "b" and moves to 4, which stops the loop.
        size_t end = std::min(list.find('\0', start), list.size());
        if (decodeAttributeName(list.substr(start, end - start), &name))
            names->push_back(name);
        start = end + 1;
    }
}

}  // namespace

status_t readTypedAttribute(xattr_node node, const char* name, type_code* type,
                            std::string* value)
{
    return readTypedValue(node, name, type, value);
}

status_t readTypedAttributeOfPath(const std::string& path, const char* name, type_code* type,
                                  std::string* value)
{
    xattr_bytes xattrName;
    encodeAttributeName(name, &xattrName);
    status_t status = readXattrOfPath(path, xattrName.data(), value);
    if (status == B_OK && !decodeAttributeType(value->data(), value->size(), type))
        status = statusFromErrno(EBADMSG);
    return status;
}

status_t listTypedAttributeNamesOfPath(const std::string& path, std::vector<std::string>* names)
{
    // Cleared first, so a failed listing leaves no old names behind.
    names->clear();
    std::string list;
    status_t status = listXattrsOfPath(path, &list);
    if (status == B_OK)
        decodeAttributeNames(list, names);
    return status;
}

// The initialisers run in the order the members are declared. fHandle must stay declared before
// fStatus: GetNodeHandle fills it while fStatus is being set, and a later construction of fHandle
// would drop the handle again.
BNode::BNode(const BEntry* entry)
    : fPath(&entry->Path()),
      fStatus(entry->GetNodeHandle(&fHandle))
{
}

status_t BNode::InitCheck() const
{
    return fStatus;
}

status_t BNode::ReadRawAttribute(const char* xattrName, xattr_bytes* value) const
{
    if (fStatus != B_OK)
        return fStatus;
    // The typed calls pass true here; this one passes false, so that looking at a type opens
    // nothing. It tells no hook and does not consult the kept names.
    return readXattr(fHandle->AttributeNode(false), xattrName, value);
}

// What a read finds goes to the hooks as a write would: an index whose
// entry went missing (a killed run, another tool) gets it back from the
// next run that only looks.
status_t BNode::ReadTypedAttribute(const char* name, const char* xattrName, type_code* type,
                                   xattr_bytes* value) const
{
    if (fStatus != B_OK)
        return fStatus;
    // A name known to be absent skips the read but keeps this status, so it reaches the hooks
    // below just as a read that found nothing does.
    status_t status = B_ENTRY_NOT_FOUND;
    if (!IsKnownAbsent(name)) {
        // Declared outside the inner block because xattrName may point into it until the read is
        // done.
        xattr_bytes encoded;
        if (xattrName == nullptr) {
            encodeAttributeName(name, &encoded);
            xattrName = encoded.data();
        }
        status = readTypedXattr(fHandle->AttributeNode(true), xattrName, type, value);
    }
    node_identity identity{*fPath, fHandle};
    if (status == B_OK) {
        // The hooks get the data alone, past the type header, as they do from WriteEncoded. A
        // broken value counts as absent for them, though the caller still gets EBADMSG. Other
        // errors say nothing about the attribute, so the hooks are not told.
        noteAttributeValue(identity, name, *type, value->data() + kAttributeTypeHeaderSize,
                           value->size() - kAttributeTypeHeaderSize);
    } else if (status == B_ENTRY_NOT_FOUND || status == statusFromErrno(EBADMSG)) {
        noteAttributeAbsent(identity, name);
    }
    return status;
}

status_t BNode::GetAttrInfo(const char* name, attr_info* info) const
{
    // With null for the encoded name, it is encoded only if a read is needed.
    return AttrInfo(name, nullptr, info);
}

status_t BNode::GetAttrInfo(const attribute_name& name, attr_info* info) const
{
    return AttrInfo(name.name, name.xattrName.c_str(), info);
}

status_t BNode::AttrInfo(const char* name, const char* xattrName, attr_info* info) const
{
    type_code type;
    xattr_bytes value;
    status_t status = ReadTypedAttribute(name, xattrName, &type, &value);
    if (status != B_OK)
        return status;
    info->type = type;
    info->size = static_cast<off_t>(value.size() - kAttributeTypeHeaderSize);
    return B_OK;
}

status_t BNode::ReadAttrValue(const char* name, type_code* type, std::string* data) const
{
    xattr_bytes value;
    status_t status = ReadTypedAttribute(name, nullptr, type, &value);
    if (status == B_OK)
        data->assign(value.data() + kAttributeTypeHeaderSize,
                     value.size() - kAttributeTypeHeaderSize);
    return status;
}

ssize_t BNode::ReadAttr(const char* name, type_code, off_t position,
                        void* buffer, size_t size) const
{
    type_code type;
    xattr_bytes value;
    // The read comes before the position check, so a missing attribute gives B_ENTRY_NOT_FOUND
    // even for a negative position, and the hooks learn the result either way.
    status_t status = ReadTypedAttribute(name, nullptr, &type, &value);
    if (status != B_OK)
        return status;
    size_t dataSize = value.size() - kAttributeTypeHeaderSize;
    if (position < 0)
        return statusFromErrno(EINVAL);
    // Must come before the subtraction below, which would wrap for a position past the end. With
    // 3001 data bytes, position 2998 and a buffer of 8, the count is 3.
    if (static_cast<size_t>(position) >= dataSize)
        return 0;
    size_t count = std::min(size, dataSize - static_cast<size_t>(position));
    memcpy(buffer, value.data() + kAttributeTypeHeaderSize + position, count);
    return static_cast<ssize_t>(count);
}

attribute_name::attribute_name(const char* plainName)
    : name(plainName),
      xattrName(encodeAttributeName(plainName))
{
}

ssize_t BNode::WriteAttr(const char* name, type_code type, off_t position,
                         const void* buffer, size_t size)
{
    if (fStatus != B_OK)
        return fStatus;
    // Refused before anything is encoded or written, so the stored value and the hooks are left as
    // they were.
    if (position != 0)
        return statusFromErrno(EINVAL);
    xattr_bytes xattrName;
    encodeAttributeName(name, &xattrName);
    return WriteEncoded(name, xattrName.data(), type, buffer, size);
}

ssize_t BNode::WriteAttr(const attribute_name& name, type_code type, const void* buffer,
                         size_t size)
{
    if (fStatus != B_OK)
        return fStatus;
    return WriteEncoded(name.name, name.xattrName.c_str(), type, buffer, size);
}

ssize_t BNode::WriteEncoded(const char* name, const char* xattrName, type_code type,
                            const void* buffer, size_t size)
{
    xattr_bytes value;
    // Type and data go into one buffer and out in one write, so the type is replaced together with
    // its data.
    encodeAttributeValue(type, buffer, size, &value);
    status_t status = writeXattr(fHandle->AttributeNode(true), xattrName, value.data(),
                                 value.size());
    // After a failed write neither the hooks nor the kept names may change: the node did not get
    // the value.
    if (status != B_OK)
        return status;
    noteAttributeValue({*fPath, fHandle}, name, type, buffer, size);
    // True only when names are kept and this one is missing, so no duplicate gets in. Inserting at
    // the lower bound keeps the order that IsKeptName's binary search needs.
    if (IsKnownAbsent(name))
        fKeptNames.insert(std::lower_bound(fKeptNames.begin(), fKeptNames.end(), name), name);
    return static_cast<ssize_t>(size);
}

status_t BNode::RemoveAttr(const char* name)
{
    if (fStatus != B_OK)
        return fStatus;
    xattr_bytes xattrName;
    encodeAttributeName(name, &xattrName);
    status_t status = removeXattr(fHandle->AttributeNode(true), xattrName.data());
    if (status != B_OK)
        return status;
    noteAttributeAbsent({*fPath, fHandle}, name);
    // Needs no test of fNamesKept: the list is empty until KeepAttrNames succeeds, and the search
    // then finds nothing to erase.
    auto kept = std::lower_bound(fKeptNames.begin(), fKeptNames.end(), name);
    if (kept != fKeptNames.end() && *kept == name)
        fKeptNames.erase(kept);
    return B_OK;
}

// Uses fHandle without looking at fStatus, so callers must have checked it first.
status_t BNode::ListAttributeNames(std::vector<std::string>* names) const
{
    names->clear();
    std::string list;
    status_t status = listXattrs(fHandle->AttributeNode(true), &list);
    if (status == B_OK)
        decodeAttributeNames(list, names);
    return status;
}

status_t BNode::ReadAttributeNames()
{
    fNextAttribute = 0;
    status_t status = ListAttributeNames(&fAttributeNames);
    // After a failed listing this stays false, and the next GetNextAttrName tries again.
    fNamesRead = status == B_OK;
    return status;
}

status_t BNode::KeepAttrNames()
{
    if (fStatus != B_OK)
        return fStatus;
    if (fNamesKept)
        return B_OK;
    status_t status = ListAttributeNames(&fKeptNames);
    if (status != B_OK)
        return status;
    // Sorted before fNamesKept is set, since from then on IsKnownAbsent trusts the binary search.
    // On the failure above the flag stays false and every name is still read.
    std::sort(fKeptNames.begin(), fKeptNames.end());
    fNamesKept = true;
    return B_OK;
}

bool BNode::IsKeptName(const char* name) const
{
    return std::binary_search(fKeptNames.begin(), fKeptNames.end(), name);
}

status_t BNode::GetNextAttrName(char* buffer)
{
    if (fStatus != B_OK)
        return fStatus;
    // The names are listed once and then walked, so attributes removed during the walk do not
    // shift it; such a name may still be returned.
    if (!fNamesRead) {
        status_t status = ReadAttributeNames();
        if (status != B_OK)
            return status;
    }
    if (fNextAttribute >= fAttributeNames.size())
        return B_ENTRY_NOT_FOUND;
    const std::string& name = fAttributeNames[fNextAttribute++];
    // Leaves room for the NUL; a longer name is cut to fit.
    size_t length = std::min(name.size(), B_ATTR_NAME_LENGTH - 1);
    memcpy(buffer, name.data(), length);
    buffer[length] = '\0';
    return B_OK;
}

status_t BNode::RewindAttrs()
{
    if (fStatus != B_OK)
        return fStatus;
    // Only drops the listing; the next GetNextAttrName lists afresh and so sees later changes.
    fNamesRead = false;
    return B_OK;
}

BNodeInfo::BNodeInfo(BNode* node)
    : fNode(node)
{
}

status_t BNodeInfo::InitCheck() const
{
    return fNode->InitCheck();
}

// One read gives type, size and text: the type test runs once per file of
// every walk.
status_t BNodeInfo::GetType(char* type) const
{
    // Set before anything can fail, so each error return below leaves the empty string.
    type[0] = '\0';
    xattr_bytes value;
    status_t status = fNode->ReadRawAttribute(typeXattrName(), &value);
    // Only absence leads to the other attribute. A broken BEOS:TYPE is an error and does not fall
    // back.
    if (status == B_ENTRY_NOT_FOUND)
        return GetFreedesktopType(type);
    if (status != B_OK)
        return status;
    type_code code;
    // The header is decoded first, since the size test would wrap on a shorter value. A text of
    // exactly B_MIME_TYPE_LENGTH bytes passes, for its last byte may be the NUL.
    if (!decodeAttributeType(value.data(), value.size(), &code) || code != B_MIME_STRING_TYPE
        || value.size() - kAttributeTypeHeaderSize > B_MIME_TYPE_LENGTH)
        return statusFromErrno(EBADMSG);
    size_t size = value.size() - kAttributeTypeHeaderSize;
    // The stored text ends at its NUL; one that lacks it ends here.
    size_t length = std::min(size, B_MIME_TYPE_LENGTH - 1);
    memcpy(type, value.data() + kAttributeTypeHeaderSize, length);
    type[length] = '\0';
    return B_OK;
}

status_t BNodeInfo::GetFreedesktopType(char* type) const
{
    xattr_bytes value;
    status_t status = fNode->ReadRawAttribute(kFreedesktopTypeAttribute, &value);
    if (status != B_OK)
        return status;
    // This value has no type header and may lack a NUL, hence the bounded strnlen. A text that is
    // too long is cut here, where GetType refuses it.
    size_t length = std::min(strnlen(value.data(), value.size()),
                             B_MIME_TYPE_LENGTH - 1);
    memcpy(type, value.data(), length);
    type[length] = '\0';
    return B_OK;
}

status_t BNodeInfo::SetType(const char* type)
{
    // The NUL is stored too: "audio/mpeg" is written as 11 bytes.
    ssize_t written = fNode->WriteAttr(kTypeAttribute, B_MIME_STRING_TYPE, 0,
                                       type, strlen(type) + 1);
    return written < 0 ? static_cast<status_t>(written) : B_OK;
}
