#!/usr/bin/env bash
# Runs a command on a virtual display of its own. Xvfb chooses a free display number itself
# (-displayfd), so displays started at the same moment (two test runs side by side) never end up
# shared, as two `xvfb-run -a` can. The screen is 1280x900 at 24 bits unless VIRTUAL_SCREEN says.
set -uo pipefail
pipe=$(mktemp -u)
mkfifo "$pipe"
Xvfb -displayfd 3 -screen 0 "${VIRTUAL_SCREEN:-1280x900x24}" -nolisten tcp 3>"$pipe" 2>/dev/null &
server=$!
number=""
read -r -t 30 number <"$pipe"
rm -f "$pipe"
if [ -z "$number" ]; then
    echo "The virtual display did not start." >&2
    kill "$server" 2>/dev/null
    exit 1
fi
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null' EXIT
DISPLAY=":$number" "$@"
