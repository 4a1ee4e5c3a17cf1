// The MIME database on SQLite. The schema is versioned: a later release
// appends a step to kSchema and migrates older files on open.
#include "platform/mime/mime_type.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/sqlite/data_home.h"

namespace {

// Stores and reads back facts about one MIME type per BMimeType object, in a SQLite file that the
// object opens for itself. The constructor checks the type, lowers its case and opens the
// database. The outcome stays in fStatus, and each method that queries or stores returns early
// unless it is B_OK, so no statement is prepared on a database that failed to open. Setters check
// their argument first, then write the type's row and its data together. Getters select by fType
// and rebuild the message or text in stored order.
constexpr const char* kDatabaseName = "mime.sqlite";

// A row of `types` is an installed type.
constexpr const char* kSchemaVersion1 = R"sql(
CREATE TABLE types (
    type TEXT PRIMARY KEY NOT NULL,
    short_description TEXT,
    preferred_app TEXT,
    preferred_verb INTEGER
);
CREATE TABLE extensions (
    type TEXT NOT NULL REFERENCES types(type) ON DELETE CASCADE,
    position INTEGER NOT NULL,
    extension TEXT NOT NULL,
    PRIMARY KEY (type, position)
);
CREATE TABLE attr_infos (
    type TEXT NOT NULL REFERENCES types(type) ON DELETE CASCADE,
    position INTEGER NOT NULL,
    name TEXT NOT NULL,
    public_name TEXT NOT NULL,
    attr_type INTEGER NOT NULL,
    viewable INTEGER NOT NULL,
    editable INTEGER NOT NULL,
    width INTEGER NOT NULL,
    alignment INTEGER NOT NULL,
    PRIMARY KEY (type, position)
);
PRAGMA user_version = 1;
)sql";

// The first entry brings a new file to user_version 1, which the script sets itself as its last
// statement. A file marked with a version beyond these entries, say 99, is refused on open with
// ENOTSUP and keeps its contents.
constexpr const char* kSchema[] = {kSchemaVersion1};

// A part of a type: printable ASCII without space and the separators,
// which include the slash, so a part never holds one.
bool isTypeToken(std::string_view token)
{
    constexpr std::string_view kSeparators = "()<>@,;:\\\"/[]?=";
    if (token.empty())
        return false;
    // Bytes above 0x7F fail whichever sign char has: as signed values they are negative and so
    // below the space, as unsigned ones they lie above '~'. A NUL inside the view fails as a
    // control character.
    for (char c : token) {
        if (c <= ' ' || c > '~' || kSeparators.find(c) != std::string_view::npos)
            return false;
    }
    return true;
}

// The result is the key of every table, so "Audio/X-Test" and "audio/x-test" reach the same row.
// The cast to unsigned char is needed because tolower is undefined for negative values other than
// EOF.
std::string lowerCase(const char* text)
{
    std::string lowered(text);
    for (char& c : lowered)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return lowered;
}

// The strict comparison leaves room for the terminating NUL, so that a getter can hand the whole
// text back in a buffer of B_MIME_TYPE_LENGTH bytes.
bool fitsTypeBuffer(const char* text)
{
    return text != nullptr && strlen(text) < B_MIME_TYPE_LENGTH;
}

// The seven fields of an attribute description, in column order.
constexpr const char* kAttrFields[] = {
    "attr:name", "attr:public_name", "attr:type", "attr:viewable",
    "attr:editable", "attr:width", "attr:alignment",
};

// Compares only the number of values, not their kinds. Three names with two widths fail here,
// before a transaction starts; a text stored under "attr:width" passes and is found by
// bindDescription.
bool hasCompleteDescriptions(const BMessage* info)
{
    int32_t count = info->CountValues(kAttrFields[0]);
    for (const char* field : kAttrFields) {
        if (info->CountValues(field) != count)
            return false;
    }
    return true;
}

// Binds description `index` of `info` to parameters 3 to 9 of `insert`;
// false when a field holds values of the wrong kind.
bool bindDescription(const BMessage* info, int32_t index, SqliteStatement* insert)
{
    const char* name;
    const char* publicName;
    int32_t type, width, alignment;
    bool viewable, editable;
    // All seven fields are read before the first Bind, so a false return leaves the parameters of
    // `insert` as they were.
    if (info->FindString("attr:name", index, &name) != B_OK
        || info->FindString("attr:public_name", index, &publicName) != B_OK
        || info->FindInt32("attr:type", index, &type) != B_OK
        || info->FindBool("attr:viewable", index, &viewable) != B_OK
        || info->FindBool("attr:editable", index, &editable) != B_OK
        || info->FindInt32("attr:width", index, &width) != B_OK
        || info->FindInt32("attr:alignment", index, &alignment) != B_OK)
        return false;
    // Parameters 1 and 2, the type and the position, are the caller's to bind.
    insert->Bind(3, name).Bind(4, publicName).Bind(5, int64_t{type})
        .Bind(6, int64_t{viewable}).Bind(7, int64_t{editable})
        .Bind(8, int64_t{width}).Bind(9, int64_t{alignment});
    return true;
}

// Columns are read by number, counted from 0 while parameters count from 1. Their order must stay
// that of the SELECT in GetAttrInfo. The texts come as views, and the std::string copies supply
// the terminating NUL that AddString's C string needs.
void addDescription(const SqliteStatement& row, BMessage* info)
{
    info->AddString("attr:name", std::string(row.Text(0)).c_str());
    info->AddString("attr:public_name", std::string(row.Text(1)).c_str());
    info->AddInt32("attr:type", static_cast<int32_t>(row.Integer(2)));
    info->AddBool("attr:viewable", row.Integer(3) != 0);
    info->AddBool("attr:editable", row.Integer(4) != 0);
    info->AddInt32("attr:width", static_cast<int32_t>(row.Integer(5)));
    info->AddInt32("attr:alignment", static_cast<int32_t>(row.Integer(6)));
}

// Copies the first column of the one row of `query` into `text` of
// B_MIME_TYPE_LENGTH bytes; B_ENTRY_NOT_FOUND for no row or NULL.
status_t readText(SqliteStatement* query, char* text)
{
    // Set first, so that the caller holds an empty string rather than an uninitialised buffer when
    // no value is found or the query fails.
    text[0] = '\0';
    // Next returns false both at the end of the rows and on an error; only Status tells a missing
    // row from a failed read.
    if (!query->Next())
        return query->Status() != B_OK ? query->Status() : B_ENTRY_NOT_FOUND;
    // The row of an installed type exists even when this column was never set, so NULL means
    // "nothing stored" just as a missing row does.
    if (query->IsNull(0))
        return B_ENTRY_NOT_FOUND;
    std::string_view stored = query->Text(0);
    // Texts come from this layer's setters, which keep them short; a file
    // changed by hand must still not overrun the buffer.
    size_t length = std::min(stored.size(), B_MIME_TYPE_LENGTH - 1);
    memcpy(text, stored.data(), length);
    text[length] = '\0';
    return B_OK;
}

}  // namespace

// The null and syntax check runs before lowerCase, which would read through a null pointer. For an
// invalid type fType stays empty, no database is opened or created, and Type returns "".
BMimeType::BMimeType(const char* type)
    : fStatus(IsValid(type) ? B_OK : statusFromErrno(EINVAL))
{
    if (fStatus != B_OK)
        return;
    fType = lowerCase(type);
    fStatus = OpenDatabase();
}

BMimeType::~BMimeType() = default;

// Each step runs only when the one before it succeeded, and the first failure is the status
// InitCheck reports.
status_t BMimeType::OpenDatabase()
{
    std::string path;
    status_t status = dataFilePath(kDatabaseName, &path);
    if (status == B_OK)
        status = prepareDataFile(path);
    if (status == B_OK)
        status = fDatabase.Open(path, kSchema);
    return status;
}

status_t BMimeType::InitCheck() const
{
    return fStatus;
}

const char* BMimeType::Type() const
{
    return fType.c_str();
}

bool isValidMimeType(std::string_view type)
{
    if (type.empty() || type.size() >= B_MIME_TYPE_LENGTH)
        return false;
    // Without a slash `slash` is npos, so substr takes the whole text as the supertype and the
    // last line accepts it. For "a/b/c" the split is at the first slash, and the rest, "b/c",
    // fails because a token may not hold a slash.
    size_t slash = type.find('/');
    if (!isTypeToken(type.substr(0, slash)))
        return false;
    return slash == std::string_view::npos || isTypeToken(type.substr(slash + 1));
}

// Asks for the path alone and skips prepareDataFile and Open, which is what keeps the question
// free of side effects. Since lstat does not follow links, a symbolic link at that path counts as
// existing even when its target is gone.
bool mimeDatabaseExists()
{
    std::string path;
    struct stat info;
    return dataFilePath(kDatabaseName, &path) == B_OK && lstat(path.c_str(), &info) == 0;
}

// The null test must come first, because building a string_view from a null pointer is undefined.
bool BMimeType::IsValid(const char* type)
{
    return type != nullptr && isValidMimeType(type);
}

bool BMimeType::IsInstalled() const
{
    if (fStatus != B_OK)
        return false;
    SqliteStatement query(fDatabase, "SELECT 1 FROM types WHERE type = ?1");
    return query.Bind(1, fType).Next();
}

status_t BMimeType::Install()
{
    if (fStatus != B_OK)
        return fStatus;
    // A conflict is not an error to this statement. The count of changed rows tells the cases
    // apart: 1 for a new type, 0 for one that was there. Letting the insert decide avoids a gap
    // between asking and adding in which another process could install the type.
    SqliteStatement insert(fDatabase,
                           "INSERT INTO types (type) VALUES (?1) ON CONFLICT DO NOTHING");
    status_t status = insert.Bind(1, fType).Run();
    if (status != B_OK)
        return status;
    return fDatabase.Changes() == 0 ? B_FILE_EXISTS : B_OK;
}

// The setters store their data on an installed type; one that is not yet
// installed becomes installed, in the same transaction.
status_t BMimeType::EnsureInstalled()
{
    // Unlike Install, this reports success for a type that is already there, since the setters
    // only need the row to exist.
    SqliteStatement insert(fDatabase,
                           "INSERT INTO types (type) VALUES (?1) ON CONFLICT DO NOTHING");
    return insert.Bind(1, fType).Run();
}

status_t BMimeType::SetAttrInfo(const BMessage* info)
{
    if (fStatus != B_OK)
        return fStatus;
    if (info == nullptr || !hasCompleteDescriptions(info))
        return statusFromErrno(EINVAL);
    // Every return before Commit abandons the transaction, so a failure halfway through
    // StoreAttrInfo leaves the earlier descriptions in place.
    SqliteTransaction transaction(&fDatabase);
    if (transaction.Status() != B_OK)
        return transaction.Status();
    status_t status = StoreAttrInfo(info);
    return status == B_OK ? transaction.Commit() : status;
}

// Must run inside the caller's transaction, because it deletes the old rows before it knows that
// all new ones can be bound. The type's row comes first, as attr_infos refers to it. Once `status`
// is an error, the later steps are passed over.
status_t BMimeType::StoreAttrInfo(const BMessage* info)
{
    status_t status = EnsureInstalled();
    SqliteStatement clear(fDatabase, "DELETE FROM attr_infos WHERE type = ?1");
    if (status == B_OK)
        status = clear.Bind(1, fType).Run();
    SqliteStatement insert(fDatabase,
        "INSERT INTO attr_infos (type, position, name, public_name, attr_type,"
        " viewable, editable, width, alignment)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    int32_t count = info->CountValues(kAttrFields[0]);
    for (int32_t index = 0; status == B_OK && index < count; index++) {
        // The index becomes the position column, which GetAttrInfo sorts by. Positions start at 0
        // again on each call, so without the DELETE above they would collide with the old rows on
        // the primary key.
        insert.Bind(1, fType).Bind(2, int64_t{index});
        status = bindDescription(info, index, &insert) ? insert.Run() : statusFromErrno(EINVAL);
    }
    return status;
}

status_t BMimeType::GetAttrInfo(BMessage* info) const
{
    if (fStatus != B_OK)
        return fStatus;
    info->MakeEmpty();
    // An installed type without descriptions and an unknown type both give no rows in attr_infos,
    // so this separate question is what tells B_OK with an empty message from B_ENTRY_NOT_FOUND.
    if (!IsInstalled())
        return B_ENTRY_NOT_FOUND;
    SqliteStatement query(fDatabase,
        "SELECT name, public_name, attr_type, viewable, editable, width, alignment"
        " FROM attr_infos WHERE type = ?1 ORDER BY position");
    query.Bind(1, fType);
    while (query.Next())
        addDescription(query, info);
    return query.Status();
}

status_t BMimeType::SetFileExtensions(const BMessage* extensions)
{
    if (fStatus != B_OK)
        return fStatus;
    if (extensions == nullptr)
        return statusFromErrno(EINVAL);
    SqliteTransaction transaction(&fDatabase);
    if (transaction.Status() != B_OK)
        return transaction.Status();
    status_t status = StoreExtensions(extensions);
    return status == B_OK ? transaction.Commit() : status;
}

// Like StoreAttrInfo, relies on the caller's transaction to undo the DELETE on failure. The loop
// ends at the first index without a text, so a message without the field stores nothing after the
// clearing. The key is type and position, so the same extension may appear twice.
status_t BMimeType::StoreExtensions(const BMessage* extensions)
{
    status_t status = EnsureInstalled();
    SqliteStatement clear(fDatabase, "DELETE FROM extensions WHERE type = ?1");
    if (status == B_OK)
        status = clear.Bind(1, fType).Run();
    SqliteStatement insert(fDatabase,
        "INSERT INTO extensions (type, position, extension) VALUES (?1, ?2, ?3)");
    const char* extension;
    for (int32_t index = 0; status == B_OK
         && extensions->FindString("extensions", index, &extension) == B_OK; index++)
        status = insert.Bind(1, fType).Bind(2, int64_t{index}).Bind(3, extension).Run();
    return status;
}

status_t BMimeType::GetFileExtensions(BMessage* extensions) const
{
    if (fStatus != B_OK)
        return fStatus;
    extensions->MakeEmpty();
    if (!IsInstalled())
        return B_ENTRY_NOT_FOUND;
    SqliteStatement query(fDatabase,
        "SELECT extension FROM extensions WHERE type = ?1 ORDER BY position");
    query.Bind(1, fType);
    while (query.Next())
        extensions->AddString("extensions", std::string(query.Text(0)).c_str());
    return query.Status();
}

status_t BMimeType::SetShortDescription(const char* description)
{
    if (fStatus != B_OK)
        return fStatus;
    if (!fitsTypeBuffer(description))
        return statusFromErrno(EINVAL);
    // A single upsert creates the row or changes this one column, so it needs no explicit
    // transaction. INSERT OR REPLACE would not do: it deletes the old row first and so loses the
    // preferred application.
    SqliteStatement store(fDatabase,
        "INSERT INTO types (type, short_description) VALUES (?1, ?2)"
        " ON CONFLICT (type) DO UPDATE SET short_description = excluded.short_description");
    return store.Bind(1, fType).Bind(2, description).Run();
}

status_t BMimeType::GetShortDescription(char* description) const
{
    if (fStatus != B_OK)
        return fStatus;
    SqliteStatement query(fDatabase, "SELECT short_description FROM types WHERE type = ?1");
    query.Bind(1, fType);
    return readText(&query, description);
}

status_t BMimeType::SetPreferredApp(const char* signature, app_verb verb)
{
    if (fStatus != B_OK)
        return fStatus;
    // IsValid also rejects null and bounds the length, so the signature fits the buffer of
    // GetPreferredApp. It is stored in the case given, unlike the type itself, and need not start
    // with "application/".
    if (verb != B_OPEN || !IsValid(signature))
        return statusFromErrno(EINVAL);
    SqliteStatement store(fDatabase,
        "INSERT INTO types (type, preferred_app, preferred_verb) VALUES (?1, ?2, ?3)"
        " ON CONFLICT (type) DO UPDATE SET preferred_app = excluded.preferred_app,"
        " preferred_verb = excluded.preferred_verb");
    return store.Bind(1, fType).Bind(2, signature).Bind(3, int64_t{verb}).Run();
}

status_t BMimeType::GetPreferredApp(char* signature, app_verb verb) const
{
    if (fStatus != B_OK)
        return fStatus;
    // A type whose application was never set has NULL in preferred_verb, which equals no number,
    // so it yields no row and readText reports B_ENTRY_NOT_FOUND.
    SqliteStatement query(fDatabase,
        "SELECT preferred_app FROM types WHERE type = ?1 AND preferred_verb = ?2");
    query.Bind(1, fType).Bind(2, int64_t{verb});
    return readText(&query, signature);
}
