/*
 * Writes the bytes with writeFile, then opens the path through a BEntry.
 */
#include "testing/open_file.h"

#include "testing/temp_dir.h"

bool writeAndOpen(const std::string& path, const std::string& bytes, BFile* file)
{
    writeFile(path, bytes);
    BEntry entry(path.c_str());
    return file->SetTo(&entry, B_READ_ONLY) == B_OK;
}
