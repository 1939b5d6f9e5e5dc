// The relay's help pages in English: using the studio, and connecting an assistant.
#pragma once

namespace reelwick::relay {
extern const char* const guidePage;
extern const char* const assistantPage;
} // namespace reelwick::relay
