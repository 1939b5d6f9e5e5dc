// The real host's channels (documents, media, staging folders) on a messenger, without a window.
// For test programs that link the host.
#pragma once

#include "movie_editor.h"
#include "platform/messenger.h"
#include "project_documents.h"

namespace reelwick::testing {

struct HostChannels {
    Messenger messenger;
    host::ProjectDocuments documents;
    host::MovieEditor editor;
    HostChannels() { editor.registerChannels(messenger, documents); }
};

} // namespace reelwick::testing
