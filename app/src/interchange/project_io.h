// The front end that screens and tools share around project files: what each exchange format is
// called, and the one conversion of any failure into a line for the user.
#pragma once

#include "interchange/package.h"

#include <QString>
#include <exception>

namespace reelwick {

struct DestinationInfo {
    const char* title; // shown as is
    const char* subtitle; // Russian source text, shown through tr
    const char* extension;
};
DestinationInfo destinationInfo(Destination destination);

// The suggested file name of a package: "Name.reelwick" or "Name - Adobe Premiere Pro.zip".
QString suggestedFileName(const QString& projectName, Destination destination);

extern const char* const genericFailureMessage;

// A format error with a short, single-line Russian message is shown translated; every other
// failure shows the generic text.
QString readableError(const std::exception& error);
QString readableError(std::exception_ptr error);

} // namespace reelwick
