// The tool's usage text.
#pragma once

// Prints the usage text, with `name` as the program's name, on standard
// output.
void printUsage(const char* name);
