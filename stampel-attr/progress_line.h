// A one-line count of the work done so far, kept on standard error while a
// long walk runs, for a user watching a terminal; nothing at all when
// standard error is not a terminal.
#pragma once

#include <chrono>
#include <string>

class ProgressLine {
public:
    // A progress line on the terminal `fd`, its clock starting now; when
    // `fd` is not a terminal, every call does nothing. At most one
    // ProgressLine exists at a time.
    explicit ProgressLine(int fd);
    // Erases the line.
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Shows `counts` (such as "12 files seen, 3 typed") and the time since
    // construction, as "COUNTS, 1.5 s", in place of the line shown before;
    // redraws at most 10 times a second and skips the calls in between.
    void update(const std::string& counts);
    // Erases the line, if it is shown; the next update draws it again.
    void erase();

private:
    using clock = std::chrono::steady_clock;

    void write(const std::string& bytes);

    int fFd;
    bool fTerminal;
    bool fShown = false;
    clock::time_point fStart;
    clock::time_point fLastDraw;
};

// Erases the progress line that is shown, if any. Every line printed on
// standard output or standard error while a ProgressLine may be shown is
// printed after this call, so that the two never share a line.
void eraseProgressLine();
