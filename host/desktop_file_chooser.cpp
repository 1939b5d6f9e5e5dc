#include "desktop_file_chooser.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <gio/gio.h>
#include <string>

namespace reelwick::host {

bool sessionOffersFileChooser(std::chrono::milliseconds timeout)
{
    // Without an address GLib would start a bus of its own (X11 autolaunch): no session, no portal.
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !*address) return false;
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return false;
    }
    // The portal exports the file chooser only when a backend of the desktop provides one.
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.portal.Desktop",
        "/org/freedesktop/portal/desktop", "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.freedesktop.portal.FileChooser", "version"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, int(timeout.count()), nullptr, &error);
    g_clear_error(&error);
    g_object_unref(bus);
    if (!reply) return false;
    g_variant_unref(reply);
    return true;
}

namespace {

// Whether a platform theme (QT_QPA_PLATFORMTHEME, as Qt reads it) shows the desktop's own panels.
bool themeShowsPanels(std::string theme)
{
    static const std::array<std::string, 5> withPanels { "xdgdesktopportal", "flatpak", "snap", "gtk3",
        "kde" };
    // Qt tries the themes of a list in turn; the first one names the desktop the user set up.
    theme = theme.substr(0, theme.find(':'));
    std::erase_if(theme, [](unsigned char c) { return std::isspace(c); });
    std::transform(
        theme.begin(), theme.end(), theme.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return std::find(withPanels.begin(), withPanels.end(), theme) != withPanels.end();
}

} // namespace

bool preferDesktopFileChooser()
{
    const char* chosen = std::getenv("QT_QPA_PLATFORMTHEME");
    if (chosen && *chosen) return themeShowsPanels(chosen);
    if (!sessionOffersFileChooser(std::chrono::seconds(3))) return false;
    ::setenv("QT_QPA_PLATFORMTHEME", "xdgdesktopportal", 1);
    return true;
}

} // namespace reelwick::host
