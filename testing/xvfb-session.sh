#!/usr/bin/env bash
# Runs a command under a private Xvfb server (1280x1024, 24 bits, no TCP).
# The server picks a free display itself (-displayfd) and holds it from the
# start, so tests started together never race for one number as `xvfb-run -a`
# does. The server ends with the command; the command's status is returned.
set -uo pipefail
tmp=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
server=$!
cleanup() {
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
for _ in $(seq 1 400); do
  [ -s "$tmp/display" ] && break
  if ! kill -0 "$server" 2>/dev/null; then
    echo "xvfb-session: Xvfb did not start" >&2
    cat "$tmp/xvfb.log" >&2
    exit 1
  fi
  sleep 0.05
done
if [ ! -s "$tmp/display" ]; then
  echo "xvfb-session: Xvfb named no display within 20 s" >&2
  exit 1
fi
export DISPLAY=":$(head -n 1 "$tmp/display")"
unset XAUTHORITY
"$@"
