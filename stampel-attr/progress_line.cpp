// The progress line: a carriage return, the text and a clear-to-end-of-line,
// written straight to the terminal. No library: every terminal in use
// knows these two controls, and the line never needs more.
#include "stampel-attr/progress_line.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "tool/tool_output.h"

namespace {

// Redraws closer together than this only cost the terminal's time.
constexpr std::chrono::milliseconds kRedrawInterval(100);

// Back to the start of the line; erase it from there to its end.
constexpr const char* kReturn = "\r";
constexpr const char* kClearToEnd = "\x1b[K";

// The line being shown, for eraseProgressLine; one stderr, one line.
ProgressLine* gShownLine = nullptr;

std::string elapsedText(std::chrono::steady_clock::duration elapsed)
{
    char text[32];
    snprintf(text, sizeof(text), "%.1f s", std::chrono::duration<double>(elapsed).count());
    return text;
}

}  // namespace

ProgressLine::ProgressLine(int fd)
    : fFd(fd),
      fTerminal(isatty(fd) == 1),
      fStart(clock::now()),
      fLastDraw(fStart - kRedrawInterval)
{
    gShownLine = this;
}

ProgressLine::~ProgressLine()
{
    erase();
    gShownLine = nullptr;
}

void ProgressLine::update(const std::string& counts)
{
    if (!fTerminal)
        return;
    clock::time_point now = clock::now();
    if (now - fLastDraw < kRedrawInterval)
        return;
    fLastDraw = now;
    std::string line(kReturn);
    line.append(counts).append(", ").append(elapsedText(now - fStart)).append(kClearToEnd);
    write(line);
    fShown = true;
}

void ProgressLine::erase()
{
    if (!fShown)
        return;
    write(std::string(kReturn) + kClearToEnd);
    fShown = false;
}

// A terminal that cannot take the line loses only the line.
void ProgressLine::write(const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t written = ::write(fFd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        done += static_cast<size_t>(written);
    }
}

// A thread whose output is held back prints later, on the main thread,
// which erases the line then (FileJobs).
void eraseProgressLine()
{
    if (outputHeldBack())
        return;
    if (gShownLine != nullptr)
        gShownLine->erase();
}
