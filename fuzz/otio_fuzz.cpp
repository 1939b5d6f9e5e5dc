// Any bytes given to the OpenTimelineIO reader end in timelines or a FormatError: never a crash, a
// hang or unbounded memory. What it reads must survive the writer and read back.
#include "core/errors.h"
#include "interchange/otio.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace reelwick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        for (const EditTimeline& timeline : readOtio(text))
            readOtio(writeOtio(timeline, {}));
    } catch (const FormatError&) {
    }
    return 0;
}
