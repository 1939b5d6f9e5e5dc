// Any bytes given to the native manifest reader end in a timeline or a format or type error: never a
// crash, undefined behaviour or unbounded memory. A timeline it reads can be measured, split and
// written again.
#include "core/errors.h"
#include "core/json.h"
#include "interchange/native_project.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace reelwick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        EditTimeline timeline = readNative(readJson(text));
        (void)timeline.duration();
        MediaPaths paths;
        StoredFiles files;
        for (const auto& medium : timeline.allMedia()) {
            paths[medium] = medium->path;
            files[medium] = StoredFile { 1, std::string(64, '0') };
        }
        for (Lane& lane : timeline.lanes)
            if (!lane.shots.empty()) split(lane.shots, 0, lane.shots[0].length / 2);
        readNative(readJson(composeNative(timeline, paths, files)));
    } catch (const FormatError&) {
    } catch (const TypeError&) {
    }
    return 0;
}
