// The usage text, as the tool has always printed it.
#include "stampel/usage.h"

#include <cstdio>

// Sends the whole help to standard output in a single printf call and returns; it neither parses
// options nor ends the program.
void printUsage(const char* name)
{
    // The adjacent literals join into one format string, so a literal percent sign added here must
    // be written %%.
    printf("Usage: %s [-srifFAST0m2v] <list of filenames and/or directories>\n"
           "  -r\tenter directories recursively\n"
           "  -s\tcreate \"audio/x-mpeg\" mime type and register \"Audio\" attributes\n"
           "  -i\tcreate indices for the current BFS-volume\n"
           "  -f\tattributes are overwritten if they already exist\n"
           "  -F\tuse Audio:Framerate attribute\n"
           "  -AST\tchanges every word to uppercase in A: Artist, S: Album, T: Title\n"
           "  -0\tprecede the length's minute with a zero, not a blank\n"
           "  -m\tdon't use the media kit: no bitrates, framerates and song length\n"
           "  -2\tdisable support for ID3v2 tags\n"
           "  -v\tverbose text output\n",
           name);
}
