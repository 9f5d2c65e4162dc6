#!/bin/sh
# Waits until a program running on the simulator lists each given device
# online with its model, as `devsimctl list` shows them (socket:
# $VYRNOS_DEVSIM_SOCKET). Status 0 when all are, 1 after 60 s or when the
# program ends first (the last listing on stderr).
#   wait_listed.sh <devsimctl> <program pid> <serial>=<model>...
ctl=$1
pid=$2
shift 2
listed() { python3 "$ctl" list 2>/dev/null | sed -n '/^listed by the program:/,$p'; }
# Rows read: path serial name... model state.
all_ok() {
  rows=$(listed)
  for want in "$@"; do
    echo "$rows" | awk -v sn="${want%%=*}" -v model="${want#*=}" \
      '$2 == sn && $NF == "online" && $(NF-1) == model { ok = 1 } END { exit !ok }' || return 1
  done
}
end=$(($(date +%s) + 60))
while [ "$(date +%s)" -lt "$end" ]; do
  all_ok "$@" && exit 0
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.2
done
listed >&2
exit 1
