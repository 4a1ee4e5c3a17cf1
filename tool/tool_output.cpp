// The tools' printing, straight through stdio or into a thread's capture.
#include "tool/tool_output.h"

#include <cstdarg>
#include <cstdio>

namespace {

thread_local captured_output* tCapture = nullptr;

// Standard output is buffered whatever its calls, so a run of them is one
// segment; each line of standard error stays one write, as it was.
void append(output_stream stream, const char* format, va_list arguments)
{
    va_list counting;
    va_copy(counting, arguments);
    int length = vsnprintf(nullptr, 0, format, counting);
    va_end(counting);
    if (length <= 0)
        return;
    if (stream == output_stream::err || tCapture->empty()
        || tCapture->back().stream != output_stream::out)
        tCapture->push_back({stream, std::string()});
    std::string& bytes = tCapture->back().bytes;
    size_t start = bytes.size();
    bytes.resize(start + static_cast<size_t>(length) + 1);
    vsnprintf(bytes.data() + start, static_cast<size_t>(length) + 1, format, arguments);
    bytes.resize(start + static_cast<size_t>(length));
}

}  // namespace

void toolOut(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    if (tCapture != nullptr)
        append(output_stream::out, format, arguments);
    else
        vprintf(format, arguments);
    va_end(arguments);
}

void toolErr(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    if (tCapture != nullptr)
        append(output_stream::err, format, arguments);
    else
        vfprintf(stderr, format, arguments);
    va_end(arguments);
}

OutputCapture::OutputCapture(captured_output* into)
    : fOuter(tCapture)
{
    tCapture = into;
}

OutputCapture::~OutputCapture()
{
    tCapture = fOuter;
}

bool outputHeldBack()
{
    return tCapture != nullptr;
}

void printCaptured(const captured_output& output)
{
    for (const output_segment& segment : output) {
        FILE* stream = segment.stream == output_stream::out ? stdout : stderr;
        fwrite(segment.bytes.data(), 1, segment.bytes.size(), stream);
    }
}
