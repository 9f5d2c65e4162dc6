#!/usr/bin/env bash
# The installed tree: `cmake --install` into a fresh prefix puts programs in
# bin/, data under share/vyrnos/, the menu entry and icons where the desktop
# looks, the udev rule under lib/udev/rules.d/, the program's private
# libraries under lib/vyrnos/ (no development link), the copyright, change
# log and manual pages where Debian keeps them;
# the installed program starts from there and finds its data, recognises the
# devices of a scenario on the build's simulator (listed with their models),
# and asked for the simulator it does not hold it ends with its message and
# status 69.
#   install_layout_test.sh <build dir>
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix with space"
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "install"; }

# Programs only in bin/.
bin=$(cd "$prefix/bin" && ls | sort | tr '\n' ' ')
[ "$bin" = "Vyrnos fleetflash " ] || fail "bin/ holds: $bin"
for f in share/vyrnos/config/devices.csv share/vyrnos/config/config.db share/vyrnos/fonts/vyrnos-icons.ttf \
         share/vyrnos/language/Vyrnos_en.qm share/vyrnos/tea_sdk_config.json share/vyrnos/Vyrnos.desktop \
         share/applications/Vyrnos.desktop share/icons/hicolor/scalable/apps/vyrnos.svg \
         share/icons/hicolor/64x64/apps/vyrnos.png lib/udev/rules.d/70-vyrnos.rules \
         lib/vyrnos/liborvix.so.1 lib/vyrnos/libcapflash_64.so lib/vyrnos/libTEASdk.so \
         lib/vyrnos/qml/Vyrnos/Camera/qmldir lib/vyrnos/orvix_sdk_example lib/vyrnos/libvyrnos_widgetsapp.so \
         share/doc/vyrnos/copyright share/doc/vyrnos/changelog.Debian.gz \
         share/man/man1/Vyrnos.1.gz share/man/man1/fleetflash.1.gz; do
  [ -e "$prefix/$f" ] || fail "$f missing"
done
libdirs=$(cd "$prefix/lib" && ls | sort | tr '\n' ' ')
[ "$libdirs" = "udev vyrnos " ] || fail "lib/ holds: $libdirs (the libraries belong in lib/vyrnos)"
[ ! -e "$prefix/lib/vyrnos/liborvix.so" ] || fail "the development link lib/vyrnos/liborvix.so is installed"
for f in share/doc/vyrnos/changelog.Debian.gz share/man/man1/Vyrnos.1.gz share/man/man1/fleetflash.1.gz; do
  gzip -t "$prefix/$f" || fail "$f is not gzip"
done
zcat "$prefix/share/doc/vyrnos/changelog.Debian.gz" | head -1 | grep -q '^vyrnos (' || fail "changelog.Debian.gz"
zcat "$prefix/share/man/man1/fleetflash.1.gz" | grep -q getdeviceinfo || fail "fleetflash.1 names no command"
# Every library names the C library (Debian's rule for shared objects).
for f in "$prefix"/lib/vyrnos/*.so* "$prefix/lib/vyrnos/qml/Vyrnos/Camera/libdscameraplugin.so"; do
  readelf -d "$f" | grep -q 'NEEDED.*\[libc\.so' || fail "$f does not link libc"
done
[ ! -e "$prefix/lib/libvyrnos_devsim.so" ] || fail "the simulator is installed"
grep -q 'ATTRS{idVendor}' "$prefix/lib/udev/rules.d/70-vyrnos.rules" || fail "the udev rule names no device"

# The installed program holds its own pthread_create (every thread gets an
# alternate signal stack for the crash handler) and no test aid.
readelf --dyn-syms -W "$prefix/bin/Vyrnos" | awk '$7 != "UND" && $8 ~ /^pthread_create(@|$)/' | grep -q . \
  || fail "bin/Vyrnos does not define pthread_create: threads would start without an alternate signal stack"
if grep -qa 'MarkupCheck' "$prefix/bin/Vyrnos"; then fail "bin/Vyrnos holds the test aid MarkupCheck"; fi
if find "$prefix" -name 'libvyrnosmarkupcheck*' | grep -q .; then fail "the test module VyrnosTest is installed"; fi

# The menu entry starts the installed program and names the installed icon.
grep -qx "Exec=\"$prefix/bin/Vyrnos\"" "$prefix/share/applications/Vyrnos.desktop" \
  || fail "Exec line: $(grep '^Exec=' "$prefix/share/applications/Vyrnos.desktop")"
grep -qx 'Icon=vyrnos' "$prefix/share/applications/Vyrnos.desktop" || fail "Icon line"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/Vyrnos.desktop" || fail "desktop entry does not validate"
fi

# Every installed program and library finds its libraries.
for f in "$prefix/bin/Vyrnos" "$prefix/bin/fleetflash" "$prefix/lib/vyrnos/orvix_sdk_example" \
         "$prefix/lib/vyrnos/qml/Vyrnos/Camera/libdscameraplugin.so" "$prefix"/lib/vyrnos/*.so*; do
  if ldd "$f" | grep -q 'not found'; then ldd "$f" >&2; fail "$f misses a library"; fi
done

# The installed program starts (offscreen, a throw-away home) and reads its
# data from share/vyrnos.
home="$work/home"
mkdir -p "$home"
run() {
  env -u VYRNOS_DEVSIM -u VYRNOS_DEVSIM_LIB HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
    XDG_RUNTIME_DIR="$home" QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software "$@"
}
set +e
out=$(cd / && run VYRNOS_STARTUP_PROBE=1 timeout 60 "$prefix/bin/Vyrnos" 2>&1)
rc=$?
set -e
[ "$rc" -eq 0 ] || { echo "$out" >&2; fail "installed program: status $rc"; }
echo "$out" | grep -qx 'first-frame' || { echo "$out" >&2; fail "installed program: no first frame"; }
echo "$out" | grep -qF "Data folder: $prefix/share/vyrnos" || { echo "$out" >&2; fail "installed program: data folder"; }
echo "$out" | grep -q 'No update service is configured' || { echo "$out" >&2; fail "no word about the service"; }
if echo "$out" | grep -q 'is unknown\|Qt Labs Platform requires Qt Widgets\|Qt Widgets not loaded'; then echo "$out" >&2; fail "log noise"; fi

# The installed program recognises devices: against the build's simulator
# (VYRNOS_DEVSIM_LIB) every device of a scenario is listed online with the
# model of its row in the installed table (share/vyrnos/config/devices.csv).
src=$(cd "$(dirname "$0")/../../.." && pwd)
simlib=$(find "$build" -name libvyrnos_devsim.so -print -quit)
[ -n "$simlib" ] || fail "the build holds no simulator library"
sock="$home/devsim.sock"
applog="$work/sim-run.log"
# exec all the way down: $! is the program itself.
(cd / && exec env HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home" \
  QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software VYRNOS_DEVSIM="$src/tools/devsim/scenarios/room.json" \
  VYRNOS_DEVSIM_LIB="$simlib" VYRNOS_DEVSIM_SOCKET="$sock" "$prefix/bin/Vyrnos" --console) >"$applog" 2>&1 &
app=$!
stop_app() { kill "$app" 2>/dev/null; wait "$app" 2>/dev/null || true; }
if ! VYRNOS_DEVSIM_SOCKET="$sock" "$src/app/data/tests/wait_listed.sh" "$src/tools/devsim/devsimctl" "$app" \
     OV25A4B70001=JTK477 OV24A4AC0007=ZQ67; then
  stop_app
  cat "$applog" >&2
  fail "installed program on the simulator: the scenario's devices are not listed online with their models"
fi
stop_app
grep -q "DeviceConfigManager::loadConfig [1-9][0-9]* models" "$applog" || { cat "$applog" >&2; fail "no models loaded"; }
if grep -q 'cannot read device table' "$applog"; then cat "$applog" >&2; fail "device table not found"; fi

# Asked for the simulator, which is not installed: its message, status 69, no crash dump.
set +e
out=$(cd / && run VYRNOS_DEVSIM=empty timeout 60 "$prefix/bin/Vyrnos" 2>&1)
rc=$?
set -e
[ "$rc" -eq 69 ] || { echo "$out" >&2; fail "missing simulator: status $rc, not 69"; }
echo "$out" | grep -q 'simulator.*cannot be loaded' || { echo "$out" >&2; fail "missing simulator: no message"; }
if find "$home" -name '*.dmp' -o -name '*crash*' | grep -q .; then fail "missing simulator: a crash dump"; fi
set +e
out=$(cd / && run VYRNOS_DEVSIM=empty "$prefix/bin/fleetflash" getdeviceinfo 2>&1)
rc=$?
set -e
[ "$rc" -eq 69 ] || { echo "$out" >&2; fail "fleetflash, missing simulator: status $rc"; }
echo "install layout: ok"
