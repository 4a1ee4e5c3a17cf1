// The statements with which the releases before made their stores, for
// the tests that migrate such a store: the schema's second version, or
// its third (the folded column and its index), and the version number.
#pragma once

#include <string>
#include <vector>

inline std::vector<std::string> olderSchemaStatements(int version)
{
    std::vector<std::string> statements = {
        "CREATE TABLE volumes (id INTEGER PRIMARY KEY, device INTEGER NOT NULL,"
        " mount_point TEXT NOT NULL, UNIQUE (device, mount_point))",
        "CREATE TABLE indices (id INTEGER PRIMARY KEY, volume INTEGER NOT NULL"
        " REFERENCES volumes(id) ON DELETE CASCADE, name TEXT NOT NULL,"
        " type INTEGER NOT NULL, UNIQUE (volume, name))",
        "CREATE TABLE files (volume INTEGER NOT NULL REFERENCES volumes(id) ON DELETE CASCADE,"
        " inode INTEGER NOT NULL, path TEXT NOT NULL, PRIMARY KEY (volume, inode)) WITHOUT ROWID",
        "CREATE TABLE entries (index_id INTEGER NOT NULL REFERENCES indices(id)"
        " ON DELETE CASCADE, inode INTEGER NOT NULL, value NOT NULL,"
        " PRIMARY KEY (index_id, inode)) WITHOUT ROWID",
        "CREATE INDEX entries_by_value ON entries (index_id, value)",
        "CREATE TABLE flushes (count INTEGER NOT NULL)",
        "INSERT INTO flushes (count) VALUES (0)",
    };
    if (version >= 3) {
        statements.push_back("ALTER TABLE entries ADD COLUMN folded TEXT");
        statements.push_back("CREATE INDEX entries_by_folded ON entries (index_id, folded)"
                             " WHERE folded IS NOT NULL");
    }
    statements.push_back("PRAGMA user_version = " + std::to_string(version));
    return statements;
}
