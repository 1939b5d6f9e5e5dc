// Any bytes given as a stored movie edit end in an edit or a format or type error: never a crash or
// undefined behaviour. An edit it reads can be played through, split and written again.
#include "core/errors.h"
#include "core/json.h"
#include "model/movie_edit.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace reelwick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        MovieEditRef edit = MovieEdit::read(readJson(text));
        const std::int64_t length = edit->length();
        (void)edit->locate(length / 2);
        (void)edit->startOf(edit->cuts().size() / 2);
        const Cut& first = *edit->cuts().front();
        if (auto split = edit->split(0, first.a + (first.b - first.a) / 2)) (void)(*split)->length();
        (void)edit->move(0, length);
        MovieEdit::read(edit->json());
    } catch (const FormatError&) {
    } catch (const TypeError&) {
    }
    return 0;
}
