// MIME types and what the system knows about them, kept in this layer's
// own database, $XDG_DATA_HOME/stampel/mime.sqlite (see data_home.h):
// per type whether it is installed, its short description, its preferred
// application, its ordered file extensions and its ordered attribute
// descriptions. The desktop's shared-mime-info database is never touched.
//
// Types compare without regard to case and are kept in lower case. A type
// is installed once Install or any setter has stored something for it.
// Each setter is one transaction: concurrent processes and a process that
// dies leave every type as one of them last stored it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/sqlite/sqlite_db.h"
#include "platform/support/constants.h"
#include "platform/support/message.h"
#include "platform/support/status.h"

// True when `type` can be stored and read back as a MIME type: 1 to 255
// bytes, a supertype and optionally '/' and a subtype, each made of
// printable ASCII other than space and the separators ()<>@,;:\"/[]?=
bool isValidMimeType(std::string_view type);

// True when the MIME database exists. Asking never creates it, which
// making a BMimeType does.
bool mimeDatabaseExists();

typedef int32_t app_verb;
constexpr app_verb B_OPEN = 0;

class BMimeType {
public:
    // The type `type`, on the database, which is created when missing.
    // InitCheck fails for an invalid type and for a database that cannot
    // be created, opened or read (with the system's reason).
    explicit BMimeType(const char* type);
    ~BMimeType();
    BMimeType(const BMimeType&) = delete;
    BMimeType& operator=(const BMimeType&) = delete;

    status_t InitCheck() const;
    // The type, in lower case.
    const char* Type() const;

    // isValidMimeType for a NUL-terminated type; false for null.
    static bool IsValid(const char* type);

    // True when the database holds the type.
    bool IsInstalled() const;
    // Adds the type: B_OK, B_FILE_EXISTS when it was installed already,
    // or why it could not be stored.
    status_t Install();

    // Replaces the attribute descriptions by those of `info`: the fields
    // "attr:name", "attr:public_name" (texts), "attr:type" (int32),
    // "attr:viewable", "attr:editable" (bools), "attr:width",
    // "attr:alignment" (int32), one value per attribute in each, in order.
    // Fails, storing nothing, when the fields do not all have as many
    // values as "attr:name".
    status_t SetAttrInfo(const BMessage* info);
    // Empties `info` and fills it with the stored descriptions in the same
    // seven fields, in order; B_ENTRY_NOT_FOUND when the type is not
    // installed.
    status_t GetAttrInfo(BMessage* info) const;

    // Replaces the file extensions by the texts of field "extensions" of
    // `extensions`, in order; a message without the field clears them.
    status_t SetFileExtensions(const BMessage* extensions);
    // Empties `extensions` and fills field "extensions" with the stored
    // extensions in order; B_ENTRY_NOT_FOUND when the type is not
    // installed.
    status_t GetFileExtensions(BMessage* extensions) const;

    // Stores `description`, shorter than B_MIME_TYPE_LENGTH bytes.
    status_t SetShortDescription(const char* description);
    // Copies the description into `description` of B_MIME_TYPE_LENGTH
    // bytes; B_ENTRY_NOT_FOUND when none is stored.
    status_t GetShortDescription(char* description) const;

    // Stores `signature`, a valid type, as the application that handles
    // the type for `verb`; B_OPEN is the only verb.
    status_t SetPreferredApp(const char* signature, app_verb verb = B_OPEN);
    // Copies the preferred application for `verb` into `signature` of
    // B_MIME_TYPE_LENGTH bytes; B_ENTRY_NOT_FOUND when none is stored.
    status_t GetPreferredApp(char* signature, app_verb verb = B_OPEN) const;

private:
    status_t OpenDatabase();
    status_t EnsureInstalled();
    status_t StoreAttrInfo(const BMessage* info);
    status_t StoreExtensions(const BMessage* extensions);

    std::string fType;
    SqliteDatabase fDatabase;
    status_t fStatus;
};
