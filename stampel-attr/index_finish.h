// The end of a subcommand that changes attributes: the index records its
// changes left waiting are written, and a failure to keep the index is
// the run's failure.
#pragma once

// Writes the waiting index records (finishIndexUpdates); when the index
// could not be kept, prints why, and that the attributes themselves were
// changed, and returns kExitMissing; else returns `status`.
int finishIndexedChanges(int status);
