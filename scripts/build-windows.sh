#!/usr/bin/env bash
# Cross-builds the program, its tools and its tests for 64-bit Windows into
# build-windows/, with MinGW-w64 and a Qt built from Debian's own source
# package. Qt and SQLite for Windows are built once into a cache folder
# outside the clone ($ZURIVEDUR2_WIN_CACHE), keyed by their versions and
# configure line, and reused by every later run.
#
#   scripts/build-windows.sh            everything
#   scripts/build-windows.sh qt         only the cached Qt and SQLite
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)

cache=${ZURIVEDUR2_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zurivedur2-windows}
jobs=$(nproc)

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)

# ---------------------------------------------------------------- packages
packages=(g++-mingw-w64-x86-64-posix wine wine64 fonts-wine fonts-liberation fonts-dejavu-core wixl dpkg-dev tcl xz-utils
          cmake ninja-build qt6-base-dev qt6-base-dev-tools xvfb xauth)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
src_list=/etc/apt/sources.list.d/zurivedur2-src.sources
need_update=0
if [ ! -f "$src_list" ] && ! grep -rqs '^Types:.*deb-src\|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  # Qt and SQLite for Windows are built from Debian's source packages.
  printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm bookworm-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    | "${sudo_cmd[@]}" tee "$src_list" >/dev/null
  need_update=1
fi
if [ ${#missing[@]} -gt 0 ] || [ "$need_update" = 1 ]; then
  "${sudo_cmd[@]}" apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

triple=x86_64-w64-mingw32
qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
sqlite_version=$(apt-cache showsrc sqlite3 2>/dev/null | awk '/^Version:/ { print $2; exit }')
[ -n "$sqlite_version" ] || sqlite_version=unknown
qt_configure=(-release -shared -nomake examples -nomake tests -nomake benchmarks
              -no-opengl -no-dbus -no-icu -no-openssl -schannel -no-feature-tabletevent
              -sql-sqlite -sql-odbc -no-sql-mysql -no-sql-psql -no-sql-ibase -no-sql-oci -no-sql-db2
              -system-sqlite -qt-zlib -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz -qt-pcre)
key=$(printf '%s\n' "$qt_version" "$sqlite_version" "$(x86_64-w64-mingw32-g++-posix -dumpversion)" "${qt_configure[@]}" \
      | sha256sum | cut -c1-12)
stage=$cache/$key
qt_prefix=$stage/qt
sqlite_prefix=$stage/sqlite

# ---------------------------------------------------------------- toolchain
mkdir -p "$stage"
toolchain=$stage/mingw.toolchain.cmake
cat > "$toolchain" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $triple-gcc-posix)
set(CMAKE_CXX_COMPILER $triple-g++-posix)
set(CMAKE_RC_COMPILER $triple-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$triple $sqlite_prefix)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF

# ---------------------------------------------------------------- SQLite
if [ ! -f "$sqlite_prefix/bin/sqlite3.dll" ]; then
  work=$(mktemp -d)
  ( cd "$work" && apt-get source -qq sqlite3 >/dev/null 2>&1 )
  srcdir=$(find "$work" -maxdepth 1 -type d -name 'sqlite3-*' | head -n 1)
  [ -n "$srcdir" ] || { echo "build-windows.sh: apt-get source sqlite3 gave no source" >&2; exit 1; }
  # The amalgamation is made on the build machine (it needs tclsh), then
  # compiled for Windows.
  ( mkdir -p "$work/host" && cd "$work/host" && "$srcdir/configure" --disable-tcl >/dev/null && make -s sqlite3.c sqlite3.h >/dev/null )
  mkdir -p "$sqlite_prefix/bin" "$sqlite_prefix/lib" "$sqlite_prefix/include"
  $triple-gcc-posix -O2 -shared -DSQLITE_ENABLE_COLUMN_METADATA -DSQLITE_ENABLE_UNLOCK_NOTIFY -DSQLITE_THREADSAFE=1 \
    "-DSQLITE_API=__declspec(dllexport)" "$work/host/sqlite3.c" -o "$sqlite_prefix/bin/sqlite3.dll" \
    -Wl,--out-implib,"$sqlite_prefix/lib/libsqlite3.dll.a"
  cp "$work/host/sqlite3.h" "$srcdir/src/sqlite3ext.h" "$sqlite_prefix/include/" 2>/dev/null \
    || cp "$work/host/sqlite3.h" "$sqlite_prefix/include/"
  rm -rf "$work"
fi

# ---------------------------------------------------------------- Qt
if [ ! -f "$qt_prefix/lib/cmake/Qt6/qt.toolchain.cmake" ]; then
  work=$(mktemp -d)
  ( cd "$work" && apt-get source -qq qt6-base >/dev/null 2>&1 )
  srcdir=$(find "$work" -maxdepth 1 -type d -name 'qt6-base-*' | head -n 1)
  [ -n "$srcdir" ] || { echo "build-windows.sh: apt-get source qt6-base gave no source" >&2; exit 1; }
  mkdir -p "$work/build"
  ( cd "$work/build" && "$srcdir/configure" -prefix "$qt_prefix" -xplatform win32-g++ \
      -device-option CROSS_COMPILE=$triple- -qt-host-path /usr "${qt_configure[@]}" -- \
      -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
      -DSQLite3_INCLUDE_DIR="$sqlite_prefix/include" -DSQLite3_LIBRARY="$sqlite_prefix/lib/libsqlite3.dll.a" \
      > "$stage/qt-configure.log" 2>&1 ) || { tail -n 40 "$stage/qt-configure.log" >&2; exit 1; }
  ( cd "$work/build" && cmake --build . --parallel "$jobs" > "$stage/qt-build.log" 2>&1 ) \
    || { tail -n 40 "$stage/qt-build.log" >&2; exit 1; }
  ( cd "$work/build" && cmake --install . > "$stage/qt-install.log" 2>&1 )
  rm -rf "$work"
fi

[ "${1:-}" = qt ] && exit 0
echo "build-windows.sh: the project's own build for Windows follows" >&2
