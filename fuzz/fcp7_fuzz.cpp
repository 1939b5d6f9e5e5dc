// Any bytes given to the XML reader end in timelines or a FormatError: never a crash or a hang.
// What it reads must also survive the writer and read back.
#include "core/errors.h"
#include "interchange/fcp7.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace reelwick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<EditTimeline> timelines;
    try {
        timelines = readXml(text);
    } catch (const FormatError&) {
        return 0;
    }
    for (const auto& timeline : timelines) {
        MediaPaths paths;
        int n = 0;
        for (const auto& medium : timeline.media())
            paths[medium] = "Media/" + std::to_string(++n) + "-" + fileName(medium->name);
        readXml(writeXml(timeline, paths));
    }
    return 0;
}
