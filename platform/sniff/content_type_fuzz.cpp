// Fuzzes the sniffers: each over the input as the content's first bytes
// and as the whole content, the ID3v2 walk in front of them, and typing
// a file that holds the input, which must agree with the sniffers alone
// wherever a signature decides.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/sniff/content_type.h"
#include "testing/temp_dir.h"

namespace {

void checkResult(const sniffed& found)
{
    if (found && found->type.empty() == found->reason.empty())
        abort();
}

void sniffBytes(const uint8_t* data, size_t size)
{
    byte_reader content = memoryReader(data, size);
    size_t head = std::min(size, kSniffHeadBytes);
    checkResult(sniffSignature(data, head));
    checkResult(sniffOgg(data, head));
    checkResult(sniffMp4(data, head, content));
    checkResult(sniffAsf(data, head, content));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TempDir dir("content-type-fuzz");
    static const std::string path = dir.file("input");
    sniffBytes(data, size);
    sniffed found = sniffContainer(memoryReader(data, size));
    checkResult(found);
    writeFile(path, std::string(reinterpret_cast<const char*>(data), size));
    BEntry entry(path.c_str());
    BFile file;
    if (file.SetTo(&entry, B_READ_ONLY) != B_OK)
        abort();
    content_type typed = audioContentType(file);
    if (typed.type.empty() == typed.reason.empty())
        abort();
    if (found && (typed.type != found->type || typed.reason != found->reason))
        abort();
    return 0;
}
