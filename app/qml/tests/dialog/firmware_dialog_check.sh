#!/usr/bin/env bash
# Starts the real program (its own screen scale rule included) on an X
# server of the given size with a window manager, against the device
# simulator, and runs FirmwareDialogCheck.qml in it: the local upgrade file
# is picked with the mouse, then typed, then flashed. Performs the mouse and
# keyboard input the check asks for in its log with xdotool.
#   firmware_dialog_check.sh <build-dir> <WxH> [picture-dir]
# With a picture dir, the screen is photographed where the check asks
# (<name>-<W>.png, e.g. dialog-firmware-1280.png). Exit status 0 when the
# check passed.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../../../.." && pwd)
build=$(cd "$1" && pwd)
size=$2
shots=${3:-}
width=${size%x*}

for tool in Xvfb openbox xdotool xprop; do
  command -v "$tool" >/dev/null || { echo "dialog check: $tool is missing (scripts/setup installs it)"; exit 1; }
done
if [ -n "$shots" ] && ! command -v import >/dev/null; then
  echo "dialog check: import (imagemagick) is missing for the pictures"; exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/vyrnos-dialog.XXXXXX")
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null
    wait "${pids[i]}" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap "exit 1" TERM INT

home=$work/home
mkdir -p "$home/firmware" "$home/data/Vyrnos"
"$build/bin/fakecloud" --write-firmware="$home/firmware/QG47_fw.bin" --slug=qg47 >/dev/null || exit 1
cp "$home/firmware/QG47_fw.bin" "$home/firmware/QG47_typed.bin"

# A display number of the server's own choosing: no clash with other servers.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "dialog check: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=:$(head -n1 "$work/display")
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.05
done

# The user's settings keep the program off any real service.
"$build/bin/fakecloud" --data-dir="$home/data/Vyrnos" --set enable_room=0 --set http_client_url= \
  --set web_socket_url= >"$work/cloud.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -qx ready "$work/cloud.log" && break; sleep 0.1; done

log=$work/run.log
HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_RUNTIME_DIR=$home \
VYRNOS_DEVSIM=$src/tools/devsim/scenarios/cameras.json QT_QPA_PLATFORM=xcb \
  "$build/bin/Vyrnos" --screenshot-tour="$here/FirmwareDialogCheck.qml" --screenshot-dir="$work" \
  >"$log" 2>&1 &
app=$!
pids+=($app)

windows() { xdotool search --onlyvisible --pid "$app" 2>/dev/null | wc -l; }
base=0
status=0
act() {
  local what=$1
  case $what in
    click\ *) read -r _ x y <<<"$what"; xdotool mousemove --sync "$x" "$y" click 1 ;;
    doubleclick\ *) read -r _ x y <<<"$what"; xdotool mousemove --sync "$x" "$y" click --repeat 2 --delay 80 1 ;;
    type\ *) xdotool type --delay 20 -- "${what#type }" ;;
    key\ *) xdotool key "${what#key }" ;;
    windows-base)
      # Counted once the main window is mapped: asked for as soon as a
      # device is listed, which on a busy machine comes first.
      for _ in $(seq 100); do
        base=$(windows)
        [ "$base" -gt 0 ] && break
        sleep 0.05
      done ;;
    windows)
      local now
      now=$(windows)
      if [ "$now" -gt "$base" ]; then
        echo "dialog check: $((now - base)) window(s) of the dialog outlive it"
        status=1
      fi ;;
    shot\ *) [ -z "$shots" ] || import -window root "$shots/${what#shot }-$width.png" ;;
  esac
}
done_count=0
# The check bounds each of its waits; this bounds a check that never starts.
deadline=$((SECONDS + 200))
while [ "$SECONDS" -lt "$deadline" ] && kill -0 "$app" 2>/dev/null || [ "$done_count" -lt "$(grep -c 'dialog check: do ' "$log")" ]; do
  mapfile -t asked < <(grep -o 'dialog check: do [0-9]* .*' "$log" | sed 's/^dialog check: do [0-9]* //')
  while [ "$done_count" -lt "${#asked[@]}" ]; do
    act "${asked[done_count]}"
    done_count=$((done_count + 1))
  done
  kill -0 "$app" 2>/dev/null || break
  sleep 0.05
done
if kill -0 "$app" 2>/dev/null; then
  echo "dialog check: the program did not end in time"
  kill "$app"
fi
wait "$app"
rc=$?
grep "dialog check:" "$log" | grep -v " do "
if [ "$rc" -ne 0 ] || ! grep -q "dialog check: passed" "$log"; then
  echo "dialog check: the program ended with status $rc; its log:"
  tail -n 40 "$log"
  status=1
fi
exit $status
