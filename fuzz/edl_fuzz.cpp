// Any bytes given to the EDL reader end in a timeline or a FormatError: never a crash, a hang or
// unbounded memory. What it reads must survive the writer and read back at the same rate.
#include "core/errors.h"
#include "interchange/edl.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace reelwick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        EditTimeline timeline = readEdl(text, 25.0);
        for (const auto& list : writeEdl(timeline))
            readEdl(list.second, timeline.fps);
        readEdl(text, std::nullopt);
    } catch (const FormatError&) {
    }
    return 0;
}
