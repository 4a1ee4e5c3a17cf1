// Nodes and their typed attributes, kept as extended attributes in the
// layout of attribute_layout.h. A node is the one its entry checked (the
// entry's node handle): every attribute call goes through that node's
// descriptor, so a file renamed over the name meanwhile is never touched.
// A node on a symbolic link is the link itself: Linux gives links no user
// attributes, so a link has none.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/storage/attribute_layout.h"
#include "platform/storage/descriptors.h"
#include "platform/storage/entry.h"
#include "platform/storage/xattr.h"
#include "platform/support/constants.h"
#include "platform/support/status.h"

struct attr_info {
    type_code type;
    off_t size;
};

// An attribute's name with the name of the extended attribute that holds
// it, encoded once: for a caller that writes the same names on every file
// (the Audio: writer), whose writes then encode none. `name` is not
// copied: it must outlive this.
struct attribute_name {
    explicit attribute_name(const char* plainName);

    const char* name;
    std::string xattrName;
};

class BNode {
public:
    // A node on what `entry` names, whose node handle it opens when the
    // entry has not yet; fails like the entry or that opening does. While
    // a BFile is open on the entry, the attributes go through that file.
    // The entry must outlive the node, naming the same path meanwhile.
    explicit BNode(const BEntry* entry);

    status_t InitCheck() const;

    // B_OK with the attribute's type and data size; B_ENTRY_NOT_FOUND when
    // the node has no attribute `name`; another error when the attributes
    // cannot be read or the value holds no type. The attribute hooks
    // learn what was found (attribute_hooks.h).
    status_t GetAttrInfo(const char* name, attr_info* info) const;
    // The same for attribute `name`, whose encoded name is given.
    status_t GetAttrInfo(const attribute_name& name, attr_info* info) const;
    // Copies up to `size` data bytes of attribute `name`, from data offset
    // `position`, into `buffer`; returns the count copied or an error.
    // `type` is not compared, as on the system this layer stands for. The
    // attribute hooks learn what was found.
    ssize_t ReadAttr(const char* name, type_code type, off_t position,
                     void* buffer, size_t size) const;
    // Reads attribute `name` whole with one read: its type into `type`
    // and its data into `data`; tells the hooks as GetAttrInfo does.
    // B_OK, B_ENTRY_NOT_FOUND when the node has none, another error as
    // GetAttrInfo gives.
    status_t ReadAttrValue(const char* name, type_code* type, std::string* data) const;
    // Replaces attribute `name` by `type` and `size` bytes of `buffer`;
    // returns `size` or an error. Only position 0 is supported. The
    // attribute hooks learn of the new value.
    ssize_t WriteAttr(const char* name, type_code type, off_t position,
                      const void* buffer, size_t size);
    // The same for attribute `name`, whose encoded name is given.
    ssize_t WriteAttr(const attribute_name& name, type_code type, const void* buffer,
                      size_t size);
    // Removes attribute `name` and tells the attribute hooks;
    // B_ENTRY_NOT_FOUND when it has none.
    status_t RemoveAttr(const char* name);

    // Lists the names of the node's typed attributes with one call, once
    // for the node's life, and keeps them: from then on GetAttrInfo,
    // ReadAttr and ReadAttrValue answer B_ENTRY_NOT_FOUND for a name not
    // among them without asking the system (telling the hooks as a read
    // that found it absent does), and ask only for those among them. The
    // node's own writes and removals keep the names true. B_OK, or why the
    // names could not be listed (nothing is kept then, and every name is
    // asked for as before).
    status_t KeepAttrNames();

    // Copies the name of the next typed attribute into `buffer` of
    // B_ATTR_NAME_LENGTH bytes; B_ENTRY_NOT_FOUND after the last.
    status_t GetNextAttrName(char* buffer);
    // Starts the attribute enumeration again.
    status_t RewindAttrs();

    // Reads the extended attribute `xattrName` as it lies, without the
    // typed layout: for attributes other tools write, such as
    // user.mime_type. Opens nothing (the type test is made so).
    status_t ReadRawAttribute(const char* xattrName, xattr_bytes* value) const;

private:
    // `xattrName` is the encoded `name`, or null for it to be encoded here.
    status_t ReadTypedAttribute(const char* name, const char* xattrName, type_code* type,
                                xattr_bytes* value) const;
    status_t AttrInfo(const char* name, const char* xattrName, attr_info* info) const;
    status_t ListAttributeNames(std::vector<std::string>* names) const;
    status_t ReadAttributeNames();
    // True when the kept names (KeepAttrNames) lack `name`; inline, as the
    // writer asks before every write and nearly always keeps none.
    bool IsKnownAbsent(const char* name) const { return fNamesKept && !IsKeptName(name); }
    bool IsKeptName(const char* name) const;
    ssize_t WriteEncoded(const char* name, const char* xattrName, type_code type,
                         const void* buffer, size_t size);

    // The entry's, for the attribute hooks: not copied, since the tools
    // make a node or two of every file they handle.
    const std::string* fPath;
    std::shared_ptr<NodeHandle> fHandle;
    status_t fStatus;
    std::vector<std::string> fAttributeNames;
    size_t fNextAttribute = 0;
    bool fNamesRead = false;
    // What KeepAttrNames listed, sorted, and kept true since.
    std::vector<std::string> fKeptNames;
    bool fNamesKept = false;
};

// Reads typed attribute `name` of `node` whole into `value` (the type
// header, then the data), telling no hook: B_OK with its type in `type`,
// B_ENTRY_NOT_FOUND when the node has none, EBADMSG when the value is too
// short to hold a type, else the system's reason. For those who check a
// node's attributes without being a reader of them (the index store).
status_t readTypedAttribute(xattr_node node, const char* name, type_code* type,
                            std::string* value);

// The same for the node that `path` names itself (a link being the link),
// for a reader that only looks (readXattrOfPath).
status_t readTypedAttributeOfPath(const std::string& path, const char* name, type_code* type,
                                  std::string* value);

// Sets `names` to the names of the typed attributes of the node that
// `path` names itself, in the system's order, with one call and telling
// no hook, for a reader that only looks (listXattrsOfPath): B_OK, or the
// system's reason.
status_t listTypedAttributeNamesOfPath(const std::string& path, std::vector<std::string>* names);

// The stored MIME type of a node: attribute "BEOS:TYPE" of type 'MIMS',
// or, when a file has none, the freedesktop.org attribute user.mime_type.
class BNodeInfo {
public:
    explicit BNodeInfo(BNode* node);

    status_t InitCheck() const;
    // Copies the type, NUL-terminated, into `type` of B_MIME_TYPE_LENGTH
    // bytes; on failure `type` holds the empty string.
    status_t GetType(char* type) const;
    // Stores `type` as "BEOS:TYPE".
    status_t SetType(const char* type);

private:
    status_t GetFreedesktopType(char* type) const;

    BNode* fNode;
};
