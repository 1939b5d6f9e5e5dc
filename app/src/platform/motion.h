// Whether the desktop asks for reduced motion. Linux desktops keep it in the GTK settings file
// ("gtk-enable-animations"), which GNOME, Xfce and Cinnamon write when the user turns animations off.
#pragma once

#include <QString>

namespace reelwick {

// True when a settings.ini text turns animations off.
bool animationsOffIn(const QString& settingsIni);

// Reads "gtk-4.0/settings.ini", then "gtk-3.0/settings.ini" below `configFolder` (default: the
// user's configuration folder); off when neither says anything.
bool desktopReducedMotion(const QString& configFolder = {});

} // namespace reelwick
