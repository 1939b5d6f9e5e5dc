// Any bytes given to the draft reader end in a timeline, a FormatError or a TypeError: never a crash,
// a hang or unbounded memory. What it reads must survive the writer and read back.
#include "core/errors.h"
#include "interchange/capcut.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace reelwick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        EditTimeline timeline = readDraft(text);
        MediaPaths names;
        int n = 0;
        for (const auto& medium : timeline.media())
            names[medium] = "Media/" + std::to_string(++n) + "-" + fileName(medium->name);
        readDraft(writeDraft(timeline, names).front().second);
    } catch (const FormatError&) {
    } catch (const TypeError&) {
    }
    return 0;
}
