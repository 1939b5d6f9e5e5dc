#include "studio/theme.h"

namespace reelwick {

const ThemeColors studioTheme {
    0xFF0E1013, // background
    0xFFFF8A3D, // primary
    0xFF1A1206, // onPrimary
    0xFF171A1F, // surface
    0xFFF2F3F5, // onSurface
    0xFFFF8A8A, // error
    0xFFFF8A3D, // cursor
    0x66FF8A3D, // selection
};

} // namespace reelwick
