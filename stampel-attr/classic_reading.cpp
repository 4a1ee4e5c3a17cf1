// The classic run's values of a file, read again without measuring the
// stream: the --all-tags reading measured the same stream already.
#include "stampel-attr/classic_reading.h"

#include <cstring>

#include "platform/support/audio_types.h"
#include "tags/retrieval_options.h"
#include "tags/retrieve.h"
#include "tool/tool_output.h"

bool mayBeClassicTagged(const char* type)
{
    return strcmp(type, kMpegAudioType) == 0;
}

void readClassically(const char* name, const char* type, BFile& file, const audio_attrs& allTags,
                     audio_attrs* attrs, value_sources* sources)
{
    clearAudioAttributes(attrs);
    retrieval_options classic;
    classic.useMediaKit = false;
    {
        // What the classic readers say of a tag they do not take is
        // theirs to say in a classic run, not here.
        captured_output unsaid;
        OutputCapture quiet(&unsaid);
        retrieveFromFile(name, type, file, *attrs, classic, nullptr, sources);
    }
    attrs->bitrate = allTags.bitrate;
    attrs->length = allTags.length;
    attrs->framerate = allTags.framerate;
}
