// The application object: the program's identity, by its signature, for
// the time the program talks to the MIME database. It is never run; this
// layer has no event loop.
#pragma once

#include <string>

#include "platform/support/status.h"

class BApplication {
public:
    // An application with signature `signature`, a MIME type of the form
    // "application/..."; InitCheck fails for anything else.
    explicit BApplication(const char* signature);

    status_t InitCheck() const;
    const char* Signature() const;

private:
    std::string fSignature;
    status_t fStatus;
};
