#!/usr/bin/env bash
# Starts the plan board on the embedded demo database: installs what is
# missing, builds, creates the demo database and its connection file beside
# the program when they are absent, and starts the program.
#
# The program is a window: it needs a display. --virtual-display starts it in
# a virtual one (xvfb-run) instead, e.g. for screenshots; nothing is seen then.
set -euo pipefail
cd "$(dirname "$0")/.."

virtual=0
if [ "${1:-}" = "--virtual-display" ]; then
  virtual=1
  shift
fi

if [ "$virtual" = 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run-demo.sh: no display found (DISPLAY and WAYLAND_DISPLAY are not set)." >&2
  echo "The plan board is a window and needs a display: run this on a desktop, or over ssh -X." >&2
  echo "To start it in an invisible virtual display anyway: scripts/run-demo.sh --virtual-display" >&2
  exit 2
fi

scripts/install-deps.sh
scripts/build.sh zurivedur2 zurivedur2-demodb

bin=build/bin
if [ ! -f "$bin/Tavik.db" ]; then
  "$bin/zurivedur2-demodb" "$bin/Tavik.db"
fi
if [ ! -f "$bin/Tavik.con" ]; then
  printf 'DriverID=SQLite\nDatabase=Tavik.db\n' > "$bin/Tavik.con"
fi

if [ "$virtual" = 1 ]; then
  exec xvfb-run -a "$bin/zurivedur2" "$@"
fi
exec "$bin/zurivedur2" "$@"
