#!/usr/bin/env bash
# Runs one journey inside a D-Bus session of its own with the accessibility bus and a virtual display.
# With JOURNEY_WM=openbox a window manager runs on that display too, which makes the studio's window
# the active one as a desktop does; without it the display is bare.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# Services the bus starts (the desktop portal and its GTK backend) see the display, as on a GNOME desktop.
exec dbus-run-session -- "$here/../support/with_display.sh" bash -c '
    dbus-update-activation-environment DISPLAY XAUTHORITY XDG_CURRENT_DESKTOP=GNOME >/dev/null 2>&1
    /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
    helpers=$!
    if [ "${JOURNEY_WM:-}" = openbox ]; then
        openbox --sm-disable >/dev/null 2>&1 &
        helpers="$helpers $!"
        # Windows that open before the manager has taken the display are not managed.
        for _ in $(seq 50); do
            xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
            sleep 0.1
        done
    fi
    trap "kill $helpers 2>/dev/null" EXIT
    /usr/bin/python3 "$0/journeys.py" "$1" "$2" "$3"
' "$here" "$@"
