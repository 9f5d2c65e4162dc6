#!/usr/bin/env bash
# Runs a command on the X server in $DISPLAY with a small window manager
# (openbox) managing its windows, as on a desktop: the window manager places
# and frames dialogs itself. Exit status: the command's.
set -uo pipefail
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
# Until the window manager has taken the screen.
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.05
done
"$@"
rc=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
exit $rc
