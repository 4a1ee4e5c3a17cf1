// What stampel-attr sync asks of the store beyond the records: the files
// recorded in one folder, and the stamps of the files it found unchanged
// (kSchemaVersion4 in index_store.cpp says when the store drops them).
#include <cassert>
#include <cerrno>

#include "platform/index/index_store.h"
#include "platform/support/path.h"

namespace {

// The store's id of a volume, as a condition's value.
constexpr const char* kVolumeId = "(SELECT id FROM volumes WHERE device = ?1 AND mount_point = ?2)";

// Fills ?1 and ?2, the two parameters of kVolumeId, so a statement's own parameters start at ?3.
// The loops in KeepStamps call it again for each row.
void bindVolume(SqliteStatement* statement, const volume_key& volume)
{
    statement->Bind(1, static_cast<int64_t>(volume.device)).Bind(2, volume.mountPoint);
}

// The first path after every path at or below `folder` that starts with
// it: its last '/' (one is added to a folder that lacks it) one higher.
std::string pathsBelowEnd(const std::string& folder)
{
    // "/a/b" becomes "/a/b/" and then "/a/b0", since '0' follows '/' in ASCII: "/a/b/c" sorts
    // below that end, and so does "/a/b-2". The empty test comes first because back() needs a
    // character.
    std::string end = folder.empty() || folder.back() != '/' ? folder + '/' : folder;
    end.back() = '/' + 1;
    return end;
}

}  // namespace

// 64-bit FNV-1a over the path's bytes. The result is kept in stamps.path_hash and compared again
// by KeepStamps, so another constant or order of steps would no longer match the stamps already
// stored.
uint64_t storedPathHash(std::string_view path)
{
    uint64_t hash = 0xcbf29ce484222325;
    for (char byte : path) {
        // Where char is signed, a byte from 0x80 up would otherwise be sign-extended and flip the
        // upper bits of the hash too.
        hash ^= static_cast<unsigned char>(byte);
        hash *= 0x100000001b3;
    }
    return hash;
}

// The range from `folder` up to its end holds every path at or below it,
// and the few that only start as it does ("folder-2"), left out here.
status_t IndexStore::ListFilesBelow(const volume_key& volume, const std::string& folder,
                                    const std::unordered_set<uint64_t>& left,
                                    std::vector<indexed_file>* files)
{
    assert(OnOwnerThread());
    files->clear();
    if (!IsOpen())
        return statusFromErrno(EBADF);
    // Records still waiting in memory are not in the files table yet; without this the query would
    // miss them.
    status_t status = Flush();
    if (status != B_OK)
        return status;
    std::string sql = std::string("SELECT inode, path FROM files WHERE volume = ") + kVolumeId
        + " AND path >= ?3 AND path < ?4";
    SqliteStatement rows(fDatabase, sql.c_str());
    bindVolume(&rows, volume);
    rows.Bind(3, folder).Bind(4, pathsBelowEnd(folder));
    while (rows.Next()) {
        // SQLite integers are signed: inodes are stored and read back through casts that keep all
        // 64 bits.
        uint64_t inode = static_cast<uint64_t>(rows.Integer(0));
        if (left.count(inode) != 0)
            continue;
        std::string_view path = rows.Text(1);
        if (isAtOrBelow(path, folder))
            files->push_back({inode, std::string(path)});
    }
    // Next also ends the loop on an error, so the list may then be partial and counts only with
    // B_OK.
    return rows.Status();
}

// Adds to the map without clearing it; an inode already there gets the stored stamp.
status_t IndexStore::LoadStamps(const volume_key& volume,
                                std::unordered_map<uint64_t, file_stamp>* stamps)
{
    assert(OnOwnerThread());
    if (!IsOpen())
        return statusFromErrno(EBADF);
    status_t status = Flush();
    if (status != B_OK)
        return status;
    std::string sql = std::string("SELECT inode, changed, kept, path_hash FROM stamps"
                                  " WHERE volume = ") + kVolumeId;
    SqliteStatement rows(fDatabase, sql.c_str());
    bindVolume(&rows, volume);
    while (rows.Next()) {
        (*stamps)[static_cast<uint64_t>(rows.Integer(0))] = file_stamp{
            rows.Integer(1), rows.Integer(2) != 0, static_cast<uint64_t>(rows.Integer(3))};
    }
    return rows.Status();
}

// Keeps a stamp only if the file is still recorded at the path it was made for, all in one
// transaction with the deletions.
status_t IndexStore::KeepStamps(const volume_key& volume, const std::vector<kept_stamp>& stamps,
                                const std::vector<uint64_t>& dropped)
{
    assert(OnOwnerThread());
    AwaitWriter();
    if (!IsOpen())
        return statusFromErrno(EBADF);
    if (stamps.empty() && dropped.empty())
        return B_OK;
    SqliteTransaction transaction(&fDatabase);
    if (transaction.Status() != B_OK)
        return transaction.Status();
    std::string recordSql = std::string("SELECT path FROM files WHERE volume = ") + kVolumeId
        + " AND inode = ?3";
    // For a volume not in the table the SELECT yields no row, so nothing is inserted and nothing
    // fails. Its WHERE also lets SQLite read ON CONFLICT as the upsert, not as a join's condition.
    std::string keepSql = std::string("INSERT INTO stamps (volume, inode, changed, kept, path_hash)"
                                      " SELECT id, ?3, ?4, ?5, ?6 FROM volumes"
                                      " WHERE device = ?1 AND mount_point = ?2"
                                      " ON CONFLICT (volume, inode) DO UPDATE SET"
                                      " changed = excluded.changed, kept = excluded.kept,"
                                      " path_hash = excluded.path_hash");
    std::string dropSql = std::string("DELETE FROM stamps WHERE volume = ") + kVolumeId
        + " AND inode = ?3";
    SqliteStatement record(fDatabase, recordSql.c_str());
    SqliteStatement keep(fDatabase, keepSql.c_str());
    SqliteStatement drop(fDatabase, dropSql.c_str());
    status_t status = record.Status() != B_OK ? record.Status()
        : keep.Status() != B_OK ? keep.Status() : drop.Status();
    for (size_t i = 0; status == B_OK && i < stamps.size(); i++) {
        const kept_stamp& kept = stamps[i];
        bindVolume(&record, volume);
        record.Bind(3, static_cast<int64_t>(kept.inode));
        // The path is hashed before Reset, which ends the life of the row's text.
        bool atPath = record.Next() && storedPathHash(record.Text(0)) == kept.stamp.pathHash;
        // A false Next means no row or an error; only the status tells them apart.
        status = record.Status();
        record.Reset();
        if (status != B_OK || !atPath)
            continue;
        bindVolume(&keep, volume);
        status = keep.Bind(3, static_cast<int64_t>(kept.inode))
            .Bind(4, kept.stamp.changedNanoseconds).Bind(5, int64_t{kept.stamp.kept ? 1 : 0})
            .Bind(6, static_cast<int64_t>(kept.stamp.pathHash)).Run();
    }
    // Deletions come last, so an inode in both lists ends without a stamp.
    for (size_t i = 0; status == B_OK && i < dropped.size(); i++) {
        bindVolume(&drop, volume);
        status = drop.Bind(3, static_cast<int64_t>(dropped[i])).Run();
    }
    // Commit is reached only if every step succeeded.
    return status == B_OK ? transaction.Commit() : status;
}

// A volume without an id makes the condition NULL, which matches no row.
status_t IndexStore::DropStamps(const volume_key& volume)
{
    assert(OnOwnerThread());
    AwaitWriter();
    if (!IsOpen())
        return statusFromErrno(EBADF);
    std::string sql = std::string("DELETE FROM stamps WHERE volume = ") + kVolumeId;
    SqliteStatement drop(fDatabase, sql.c_str());
    bindVolume(&drop, volume);
    return drop.Run();
}
