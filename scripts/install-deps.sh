#!/usr/bin/env bash
# Installs the Debian packages the program, its tests, benchmarks and fuzzers
# need, only those that are missing. Recommended packages are left out, so
# clang's libFuzzer runtime (libclang-rt-14-dev) and llvm-14, whose
# llvm-symbolizer puts function names into the fuzzers' reports, are named here.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-base-private-dev qt6-qpa-plugins libqt6sql6-sqlite libqt6sql6-odbc
  qt6-l10n-tools qt6-translations-l10n
  unixodbc unixodbc-dev tdsodbc freetds-bin libsqliteodbc
  sqlite3 libsqlite3-dev libbenchmark-dev
  fonts-dejavu-core xvfb xauth poppler-utils desktop-file-utils
  dbus-daemon at-spi2-core python3-pyatspi xdotool
  clang libclang-rt-14-dev llvm-14
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# The T-SQL parse check needs Node 16 or later with npm. A machine may already
# have its own Node with its own npm, and Debian's npm would conflict with it:
# Debian's nodejs and npm come only when there is no node at all.
if ! command -v node >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
