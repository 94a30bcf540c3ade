#!/usr/bin/env bash
# Runs a command inside a private X session: Xvfb on a free display number with openbox as its window
# manager (JUCE's windows can die on an X error on a server that has none), DISPLAY set for the command.
# Xvfb picks the display number itself (-displayfd), so sessions started at once never collide. Everything
# started here is stopped on the way out; the command's exit status is this script's.
#
#     bash scripts/with-display.sh ctest --output-on-failure
set -euo pipefail

if [ $# -eq 0 ]; then
    echo "usage: with-display.sh COMMAND [ARGUMENT ...]" >&2
    exit 2
fi

session="$(mktemp -d "${TMPDIR:-/tmp}/halvex-display.XXXXXX")"
xvfb_pid=""
openbox_pid=""

stop_session() {
    for pid in $openbox_pid $xvfb_pid; do
        kill "$pid" 2> /dev/null || true
        wait "$pid" 2> /dev/null || true
    done
    rm -rf "$session"
}
trap stop_session EXIT

# Waits up to ten seconds for a file to hold something.
wait_for_file() {
    for _ in $(seq 100); do
        [ -s "$1" ] && return 0
        sleep 0.1
    done
    return 1
}

# 1920x1200 leaves room for the editor at the scales the tests open it at.
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3> "$session/display" 2> "$session/xvfb.log" &
xvfb_pid=$!
if ! wait_for_file "$session/display"; then
    echo "with-display.sh: Xvfb did not start: $(tail -n 1 "$session/xvfb.log")" >&2
    exit 1
fi
export DISPLAY=":$(cat "$session/display")"

# openbox runs its --startup command once it manages the screen: the session is ready then.
XDG_CACHE_HOME="$session" XDG_CONFIG_HOME="$session" \
    openbox --sm-disable --startup "touch '$session/openbox-ready'" > "$session/openbox.log" 2>&1 &
openbox_pid=$!
for _ in $(seq 100); do
    [ -e "$session/openbox-ready" ] && break
    sleep 0.1
done
if [ ! -e "$session/openbox-ready" ]; then
    echo "with-display.sh: openbox did not start: $(tail -n 1 "$session/openbox.log")" >&2
    exit 1
fi

status=0
"$@" || status=$?
exit "$status"
