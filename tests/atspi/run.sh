#!/usr/bin/env bash
# Runs one journey inside a D-Bus session of its own with the accessibility bus and a virtual display.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# Services the bus starts (the desktop portal and its GTK backend) see the display, as on a GNOME desktop.
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1280x900x24" bash -c '
    dbus-update-activation-environment DISPLAY XAUTHORITY XDG_CURRENT_DESKTOP=GNOME >/dev/null 2>&1
    /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
    launcher=$!
    trap "kill $launcher 2>/dev/null" EXIT
    /usr/bin/python3 "$0/journeys.py" "$1" "$2" "$3"
' "$here" "$@"
