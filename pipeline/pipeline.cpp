// The per-file pipeline. Its order is fixed: open, clear, trace, read,
// capitalise, write; the writer sees the record only once it is final.
#include "pipeline/pipeline.h"

#include "attributes/attribute_writer.h"
#include "platform/storage/file.h"
#include "tags/audio_attrs.h"
#include "tags/retrieve.h"
#include "tool/tool_output.h"

void handleAudioFile(BEntry* entry, const char* name, const char* type, const char* path,
                     const pipeline_options& options)
{
    BFile file;
    if (file.SetTo(entry, B_READ_ONLY) != B_OK) {
        toolErr("could not open '%s'.\n", name);
        return;
    }
    audio_attrs attrs;
    clearAudioAttributes(&attrs);
    if (options.retrieval.verbose)
        toolOut("%s\n", name);
    retrieveFromFile(name, type, file, attrs, options.retrieval, path);
    applyCapitalisation(attrs, options.capitalisation);
    writeAudioAttributes(entry, name, &attrs, options.write);
}
