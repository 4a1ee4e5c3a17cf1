// The per-file pipeline. Its order is fixed: open, clear, trace, read,
// capitalise, write; the writer sees the record only once it is final.
#include "pipeline/pipeline.h"

#include "attributes/attribute_writer.h"
#include "tags/retrieve.h"
#include "tool/tool_output.h"

status_t openAudioFile(BEntry* entry, BFile* file)
{
    return file->SetTo(entry, B_READ_ONLY);
}

void fillAudioRecord(const char* name, const char* type, const char* path, BFile& file,
                     const pipeline_options& options, audio_attrs* attrs)
{
    clearAudioAttributes(attrs);
    if (options.retrieval.verbose)
        toolOut("%s\n", name);
    retrieveFromFile(name, type, file, *attrs, options.retrieval, path);
    applyCapitalisation(*attrs, options.capitalisation);
}

void handleAudioFile(BEntry* entry, const char* name, const char* type, const char* path,
                     const pipeline_options& options)
{
    BFile file;
    if (openAudioFile(entry, &file) != B_OK) {
        toolErr("could not open '%s'.\n", name);
        return;
    }
    audio_attrs attrs;
    fillAudioRecord(name, type, path, file, options, &attrs);
    write_outcome outcome = writeAudioAttributes(entry, name, &attrs, options.write);
    // The classic run keeps no record: what it writes stays as it was.
    if (!options.retrieval.allTags)
        return;
    status_t status = recordWrittenValues(entry, audioAttributeValues(attrs, options.write),
                                          outcome);
    if (status != B_OK && outcome.firstFailure == B_OK)
        toolErr("could not write attributes of '%s': %s\n", name, platform::strerror(status));
}
