#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Plays ravlen-demo's scripted run on the current X desktop, clicking the tray
# icon for real, and writes screenshots. Runs on tests/desktop/desktop.sh's
# desktop with trayer:
#   tests/desktop/desktop.sh trayer bash tests/demo/scenario.sh DEMO_PROGRAM PLUGIN_LIBRARY [OUTPUT_DIR]
# OUTPUT_DIR defaults to the run's own folder (RAVLEN_DESKTOP_RUN_DIR).
set -uo pipefail

demo=$1
plugin=$2
out=${3:-${RAVLEN_DESKTOP_RUN_DIR:-}}
[ -n "$out" ] || {
    echo "scenario.sh: no OUTPUT_DIR, and no run folder from desktop.sh" >&2
    exit 1
}
[ "${RAVLEN_DESKTOP_HOST:-}" = trayer ] || {
    echo "scenario.sh: run me through tests/desktop/desktop.sh trayer" >&2
    exit 1
}
# Skipped (77) like every desktop test when a tool is missing.
for tool in xdotool xwininfo import convert identify; do
    command -v "$tool" >/dev/null || { echo "scenario.sh: skipped: $tool is not installed" >&2; exit 77; }
done
# trayer's panel, in whose window tree the demo's icon appears.
tray=$(xdotool search --onlyvisible --class '^trayer$' | head -n 1)
[ -n "$tray" ] || { echo "scenario.sh: trayer's panel is not on screen" >&2; exit 1; }
mkdir -p "$out"
log=$(mktemp "${TMPDIR:-/tmp}/ravlen-scenario.XXXXXX")

"$demo" --scenario "$plugin" >"$log" 2>&1 &
demo_pid=$!
finish() {
    if kill -0 "$demo_pid" 2>/dev/null; then
        kill "$demo_pid" 2>/dev/null
        wait "$demo_pid" 2>/dev/null
    fi
    rm -f "$log"
}
trap finish EXIT

fail() {
    echo "scenario.sh: $*" >&2
    sed 's/^/  demo: /' "$log" >&2
    exit 1
}

# Waits up to $1 seconds for a log line matching $2 and prints it.
await() {
    local tries=$(($1 * 10)) line
    while [ "$tries" -gt 0 ]; do
        line=$(grep -m 1 -- "$2" "$log") && { echo "$line"; return 0; }
        kill -0 "$demo_pid" 2>/dev/null || return 1
        sleep 0.1
        tries=$((tries - 1))
    done
    return 1
}

# The demo's icon window, once embedded in the tray.
tray_icon() {
    xwininfo -tree -id "$tray" | awk '/\("ravlen-demo" "ravlen-demo"\)/ { print $1; exit }'
}

# Absolute geometry of a window as "x y width height".
geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
                             /Width:/ { w = $NF } /Height:/ { h = $NF } END { print x, y, w, h }'
}

ready=$(await 20 '^scenario: ready') || fail "the demo did not get ready"
window=${ready##*window=}
icon=
for _ in $(seq 50); do
    icon=$(tray_icon)
    [ -n "$icon" ] && break
    sleep 0.1
done
[ -n "$icon" ] || fail "no tray icon appeared in the tray"
# Let the icon, the tabs and the window frame paint.
sleep 0.7

read -r tray_x tray_y _ tray_h < <(geometry "$tray")
read -r icon_x icon_y icon_w icon_h < <(geometry "$icon")
screen_w=$(xwininfo -root | awk '/Width:/ { print $NF }')

# The tray: the panel with a little of the desktop around it, and the same
# enlarged.
strip_x=$((tray_x - 32 < 0 ? 0 : tray_x - 32))
strip_w=$((screen_w - strip_x))
import -window root -crop "${strip_w}x$((tray_y + tray_h + 12))+${strip_x}+0" +repage "$out/tray.png"
convert "$out/tray.png" -filter point -resize 400% "$out/tray-zoomed.png"
import -frame -window "$window" "$out/window.png"

# A right click on the icon, as a user opens the menu.
xdotool mousemove $((icon_x + icon_w / 2)) $((icon_y + icon_h / 2)) click 3
menu=$(await 10 '^scenario: menu-open') || fail "the tray menu did not open on a right click"
sleep 0.4
menu_geometry=${menu##*geometry=}
if [[ $menu_geometry =~ ^([0-9]+)x([0-9]+)\+(-?[0-9]+)\+(-?[0-9]+)$ ]]; then
    # The demo reports Qt's logical pixels; the X server counts device ones.
    scale=${QT_SCALE_FACTOR:-1}
    read -r menu_h menu_x menu_y < <(awk -v s="$scale" -v h="${BASH_REMATCH[2]}" \
        -v x="${BASH_REMATCH[3]}" -v y="${BASH_REMATCH[4]}" \
        'BEGIN { printf "%d %d %d\n", h * s + 0.5, x * s, y * s }')
else
    fail "unreadable menu geometry: $menu_geometry"
fi
# The tray and its menu, with a margin.
left=$(( (menu_x < tray_x ? menu_x : tray_x) - 24 ))
left=$((left < 0 ? 0 : left))
bottom=$(( (menu_y + menu_h > tray_y + tray_h ? menu_y + menu_h : tray_y + tray_h) + 24 ))
import -window root -crop "$((screen_w - left))x${bottom}+${left}+0" +repage "$out/menu.png"
import -window root "$out/desktop.png"

xdotool key Escape
await 10 '^scenario: done' >/dev/null || fail "the tray menu did not close on Escape"
wait "$demo_pid"
status=$?
[ "$status" -eq 0 ] || fail "the demo exited with status $status"

for shot in tray tray-zoomed window menu desktop; do
    identify "$out/$shot.png" >/dev/null 2>&1 || fail "no valid screenshot $out/$shot.png"
done
