#!/usr/bin/env bash
# Starts the plan board on the embedded demo database: installs what is
# missing, builds, creates the demo database and its connection file beside
# the program when they are absent, and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh zurivedur2 zurivedur2-demodb

bin=build/bin
if [ ! -f "$bin/Tavik.db" ]; then
  "$bin/zurivedur2-demodb" "$bin/Tavik.db"
fi
if [ ! -f "$bin/Tavik.con" ]; then
  printf 'DriverID=SQLite\nDatabase=Tavik.db\n' > "$bin/Tavik.con"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: starting in a virtual display (xvfb-run)." >&2
  exec xvfb-run -a "$bin/zurivedur2" "$@"
fi
exec "$bin/zurivedur2" "$@"
