// Staging folders: a new, empty, hidden folder beside a file about to be written, on the same file
// system, so that the finished file reaches its place by one rename.
#pragma once

#include <QString>

#include "platform/messenger.h"

namespace reelwick {

// Empty when the folder cannot be made.
QString makeStagingDirectory(const QString& chosenPath);

// Answers a call on "studio/export": "stagingDirectory" with a text gives a new folder (or the error
// "export"), anything else is not implemented.
void answerStagingCall(const MethodCall& call, const Responder& respond);

} // namespace reelwick
