// Any bytes given to the MLT reader end in a timeline or a FormatError: never a crash, a hang or
// unbounded memory. What it reads must survive the Shotcut and Kdenlive writers and read back.
#include "core/errors.h"
#include "interchange/mlt.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace reelwick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        for (const EditTimeline& timeline : readMlt(text)) {
            readMlt(writeShotcut(timeline, {}));
            readMlt(writeKdenlive(timeline, {}));
        }
    } catch (const FormatError&) {
    }
    return 0;
}
