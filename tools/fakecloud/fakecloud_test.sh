#!/usr/bin/env bash
# The fake cloud program: it starts, prints its keys, and what it serves is
# usable: every package's MD5 is the one its catalogue entry names.
# Usage: fakecloud_test.sh <fakecloud> <devices.csv>
set -euo pipefail
prog=$1
devices=$2
work=$(mktemp -d)
"$prog" --quiet --devices "$devices" --version 2.3.4 >"$work/out" &
pid=$!
trap 'kill $pid 2>/dev/null || true; rm -rf "$work"' EXIT
# Building every model's packages takes a while on a loaded machine.
for _ in $(seq 600); do grep -qx ready "$work/out" && break; sleep 0.05; done
grep -qx ready "$work/out" || { echo "the fake cloud did not start"; cat "$work/out"; exit 1; }
base=$(sed -n 's/^strapi_ota_url=//p' "$work/out")
[ -n "$base" ] || { echo "no strapi_ota_url"; exit 1; }

python3 - "$base" "$devices" <<'PY'
import csv, hashlib, json, sys, urllib.request
base, devices = sys.argv[1], sys.argv[2]
slugs = sorted({r["slug"] for r in csv.DictReader(open(devices)) if r["slug"]})
def get(url):
    with urllib.request.urlopen(url, timeout=10) as r:
        return r.read()
for slug in slugs + ["vyrnos-updater-linux", "vyrnos-linux", "vyrnos-windows-pellicon"]:
    items = json.loads(get(base + slug + "?limit=3&state=release&"))["data"]
    assert items, slug + ": no items"
    for it in items:
        a = it["attributes"]
        f = a["otaFiles"][0]["file"]["data"]["attributes"]
        assert hashlib.md5(get(f["url"])).hexdigest() == f["provider_metadata"]["md5"], f["url"]
        assert a["version"] and a["state"] in ("release", "beta", "alpha"), slug
        assert any(d["locale"] == "en-us" for d in a["descriptions"]), slug
print("fake cloud: %d firmware slugs served" % len(slugs))
PY
# The software entry is newer than the installed version.
/usr/bin/curl -sf "${base}vyrnos-linux" | grep -q '"version":"2.3.5"'
/usr/bin/curl -sf "${base}vyrnos-windows" | grep -q 'Change Log'
# A slug it does not know is not found.
code=$(/usr/bin/curl -s -o /dev/null -w '%{http_code}' "${base}no-such-slug")
[ "$code" = 404 ]
# --write-firmware writes the catalogue's release package, without serving.
slug=$(python3 -c 'import csv,sys; print(sorted({r["slug"] for r in csv.DictReader(open(sys.argv[1])) if r["slug"]})[0])' "$devices")
"$prog" --devices "$devices" --write-firmware "$work/JQ37_fw.bin" --slug "$slug" | grep -q "firmware: $work/JQ37_fw.bin"
/usr/bin/curl -sf "${base}${slug}?state=release&" | python3 -c '
import hashlib, json, sys
items = json.load(sys.stdin)["data"]
md5 = [i["attributes"]["otaFiles"][0]["file"]["data"]["attributes"]["provider_metadata"]["md5"]
       for i in items if i["attributes"]["state"] == "release"][0]
assert hashlib.md5(open(sys.argv[1], "rb").read()).hexdigest() == md5, "not the release package"
' "$work/JQ37_fw.bin"
! "$prog" --write-firmware /no/such/folder/fw.bin 2>/dev/null
