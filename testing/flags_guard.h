// Gives a test the option flags at their defaults and puts back what was
// there when the test ends.
#pragma once

#include <array>

class FlagsGuard {
public:
    FlagsGuard();
    ~FlagsGuard();
    FlagsGuard(const FlagsGuard&) = delete;
    FlagsGuard& operator=(const FlagsGuard&) = delete;

private:
    std::array<bool, 11> fSaved;
};
