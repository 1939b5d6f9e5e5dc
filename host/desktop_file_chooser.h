// Open and save panels are the desktop's own where the session offers one: the XDG desktop portal's
// file chooser (GNOME, KDE and sandboxes alike), with its bookmarks, recent files and search. Decided
// before Qt starts, since Qt picks the component that shows panels (its platform theme) only then.
#pragma once

#include <chrono>

namespace reelwick::host {

// Whether the session bus has a desktop portal that answers for its file chooser within `timeout`
// (the portal may be started on demand). False without a session bus.
bool sessionOffersFileChooser(std::chrono::milliseconds timeout);

// Asks Qt to show panels through the portal when the session offers its file chooser, and says
// whether the desktop's panels will show. A theme the user chose stands; where no theme shows the
// desktop's panels, the studio shows its own.
bool preferDesktopFileChooser();

} // namespace reelwick::host
