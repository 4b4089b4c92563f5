#!/usr/bin/env bash
# The plan board as a screen reader meets it: the program on a fresh demo
# database in a virtual display, with a D-Bus session and the AT-SPI bus, read
# and driven by atspi_board.py (pyatspi, xdotool).
# Arguments: the program, the demo generator.
set -euo pipefail
program=$1
demodb=$2
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${ZURIVEDUR2_ATSPI_INNER:-}" ]; then
  for tool in dbus-run-session xvfb-run xdotool /usr/libexec/at-spi-bus-launcher; do
    command -v "$tool" >/dev/null 2>&1 || { echo "FAIL: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
  done
  /usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "FAIL: python3-pyatspi is missing" >&2; exit 1; }
  export ZURIVEDUR2_ATSPI_INNER=1
  exec dbus-run-session -- xvfb-run -a -s '-screen 0 1600x1000x24' "$0" "$@"
fi

work=$(mktemp -d)
pid=
bus=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  if [ -n "$bus" ]; then kill "$bus" 2>/dev/null || true; wait "$bus" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The program reads its files beside itself.
cp "$program" "$work/zurivedur2"
"$demodb" "$work/Tavik.db" >/dev/null
printf 'DriverID=SQLite\nDatabase=Tavik.db\n' > "$work/Tavik.con"

# xvfb-run may hand over before the server takes connections (under load).
for _ in $(seq 1 100); do
  xdotool getdisplaygeometry >/dev/null 2>&1 && break
  sleep 0.1
done
xdotool getdisplaygeometry >/dev/null || { echo "FAIL: the virtual display $DISPLAY takes no connection" >&2; exit 1; }

/usr/libexec/at-spi-bus-launcher --launch-immediately &
bus=$!
unset QT_QPA_PLATFORM
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# Without a window manager the window keeps its own size: the demo's size.
"$work/zurivedur2" &
pid=$!

window=
for _ in $(seq 1 100); do
  window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n1 || true)
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || { echo "FAIL: the program ended" >&2; exit 1; }
  sleep 0.2
done
[ -n "$window" ] || { echo "FAIL: no window of the program" >&2; exit 1; }

/usr/bin/python3 "$here/atspi_board.py" "$pid" "$work/Tavik.db" "$window"
