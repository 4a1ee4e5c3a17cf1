// What the tools print, one call a line: straight to standard output or
// standard error, or, on a thread that holds its output back (a worker of
// a run with --jobs), into that thread's capture, which the thread that
// owns the output prints later in its place, so that a run on many threads
// prints what a run on one prints, byte for byte and in the same order.
// The platform libraries themselves never print; only the tools' own code
// calls these.
#pragma once

#include <string>
#include <vector>

enum class output_stream { out, err };

// Bytes printed to one stream by one or more calls in a row.
struct output_segment {
    output_stream stream;
    std::string bytes;

    bool operator==(const output_segment&) const = default;
};

// What a piece of work printed, in the order it printed it.
using captured_output = std::vector<output_segment>;

// printf on standard output, and fprintf on standard error; on a thread
// that holds its output back, the same bytes go into its capture.
void toolOut(const char* format, ...) __attribute__((format(printf, 1, 2)));
void toolErr(const char* format, ...) __attribute__((format(printf, 1, 2)));

// While it lives, what toolOut and toolErr print on this thread is
// appended to `into`. One made while another lives takes the output until
// it ends, and the other then takes it again.
class OutputCapture {
public:
    explicit OutputCapture(captured_output* into);
    ~OutputCapture();
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

private:
    captured_output* fOuter;
};

// True while this thread holds its output back: what would draw on the
// terminal at once (a progress line) must wait too.
bool outputHeldBack();

// Prints `output` as the calls that made it would have: each segment with
// one fwrite to stdout or stderr, in order. Standard error is unbuffered,
// and a line of it was one write, so the same writes meet the output
// buffered on stdout where they met it, also when both go to one file.
void printCaptured(const captured_output& output);
