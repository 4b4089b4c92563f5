#!/usr/bin/env bash
# Cross-builds the program, its tools and its tests for 64-bit Windows into
# build-windows/, with MinGW-w64 and a Qt built from Debian's own source
# package. Qt and SQLite for Windows are built once into a cache folder
# outside the clone ($ZURIVEDUR2_WIN_CACHE), keyed by their versions and
# configure line, and reused by every later run.
#
#   scripts/build-windows.sh            Qt (when not cached), the project, the MSI
#   scripts/build-windows.sh qt         only the cached Qt and SQLite
#   scripts/build-windows.sh test       the tests, under Wine
#   scripts/build-windows.sh msi-check  installs the MSI in a new Wine prefix,
#                                       starts the program, uninstalls it
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
what=${1:-all}
case "$what" in all|qt|test|msi-check) ;; *) echo "usage: $0 [qt|test|msi-check]" >&2; exit 2 ;; esac

cache=${ZURIVEDUR2_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zurivedur2-windows}
jobs=$(nproc)

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)

# ---------------------------------------------------------------- packages
packages=(g++-mingw-w64-x86-64-posix wine wine64 fonts-wine fonts-liberation fonts-dejavu-core wixl dpkg-dev tcl xz-utils
          msitools cmake ninja-build qt6-base-dev qt6-base-dev-tools xvfb xauth x11-apps imagemagick
          libqt6sql6-sqlite libsqlite3-dev unixodbc-dev odbcinst tdsodbc poppler-utils
          qt6-l10n-tools qt6-translations-l10n)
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

[ "$what" = qt ] && exit 0

build=$top/build-windows
version=$(sed -n 's/^project(Zurivedur2 VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
msi=$build/zurivedur2-$version.msi
mingw_dll_dirs=("$(dirname "$($triple-g++-posix -print-file-name=libstdc++-6.dll)")"
                "$(dirname "$($triple-g++-posix -print-file-name=libwinpthread-1.dll)")")
# Wine's first start would offer to download Mono and Gecko; nothing here needs them.
export WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all

# ---------------------------------------------------------------- the project
if [ "$what" = all ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$qt_prefix/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DCMAKE_CROSSCOMPILING_EMULATOR=wine -DZURIVEDUR2_BUILD_BENCH=OFF \
    -DSQLite3_INCLUDE_DIR="$sqlite_prefix/include" -DSQLite3_LIBRARY="$sqlite_prefix/lib/libsqlite3.dll.a" >/dev/null
  cmake --build "$build" --parallel "$jobs"
fi

# ---------------------------------------------------------------- tests
if [ "$what" = test ]; then
  export WINEPREFIX=$build/wine
  # Started before CTest with its output in a file: a Wine background
  # process started by the first test would hold CTest's pipe open.
  wineboot -i > "$build/wineboot.log" 2>&1 || { cat "$build/wineboot.log" >&2; exit 1; }
  status=0
  ctest --test-dir "$build" -j "$jobs" --output-on-failure || status=$?
  wineserver -k || true
  exit $status
fi

# ---------------------------------------------------------------- MSI
# Everything the program and the demo generator load, found by their
# imports: Qt's, SQLite's and the compiler's DLLs, and the plugins Qt loads
# by name. Windows' own DLLs are not found in these folders and stay out.
deploy=$build/msi-root
if [ "$what" = all ]; then
  rm -rf "$deploy"
  mkdir -p "$deploy"/{platforms,styles,sqldrivers}
  cp "$build/bin/zurivedur2.exe" "$build/bin/zurivedur2-demodb.exe" "$deploy/"
  cp "$qt_prefix/plugins/platforms/qwindows.dll" "$deploy/platforms/"
  cp "$qt_prefix/plugins/styles/qwindowsvistastyle.dll" "$deploy/styles/"
  cp "$qt_prefix/plugins/sqldrivers/qsqlite.dll" "$qt_prefix/plugins/sqldrivers/qsqlodbc.dll" "$deploy/sqldrivers/"
  todo=("$deploy"/*.exe "$deploy"/*/*.dll)
  while [ ${#todo[@]} -gt 0 ]; do
    next=()
    for f in "${todo[@]}"; do
      for dll in $($triple-objdump -p "$f" | sed -n 's/^\s*DLL Name: //p'); do
        [ -f "$deploy/$dll" ] && continue
        for dir in "$qt_prefix/bin" "$sqlite_prefix/bin" "${mingw_dll_dirs[@]}"; do
          if [ -f "$dir/$dll" ]; then
            cp "$dir/$dll" "$deploy/"
            next+=("$deploy/$dll")
            break
          fi
        done
      done
    done
    todo=("${next[@]+"${next[@]}"}")
  done
  cp packaging/windows/Tavik.con.example packaging/icons/zurivedur2.ico "$deploy/"
  # Qt's catalogues for its dialogs and buttons, beside the program: the Qt
  # built from Debian's qt6-base source has none, so they are Debian's. For
  # Swedish Debian 12 has only qt_sv.qm (an older catalogue of all of Qt); the
  # program adds what that one lacks from its own resources.
  mkdir -p "$deploy/translations"
  for qm in qtbase_sv.qm qt_sv.qm qtbase_en.qm; do
    [ -f "/usr/share/qt6/translations/$qm" ] && cp "/usr/share/qt6/translations/$qm" "$deploy/translations/"
  done
  ls "$deploy"/translations/qt*_sv.qm >/dev/null 2>&1 \
    || { echo "build-windows.sh: no Swedish catalogue of Qt in /usr/share/qt6/translations (qt6-translations-l10n)" >&2; exit 1; }
  # The installed settings name the SQL Server driver every Windows has.
  sed 's/^OdbcDriver=FreeTDS$/; Windows'"'"' own driver. With Microsoft'"'"'s ODBC driver installed, name it:\r\n; OdbcDriver=ODBC Driver 18 for SQL Server\r\nOdbcDriver=SQL Server/; s/$/\r/' \
    app/Zurivedur2.ini > "$deploy/Zurivedur2.ini"
  grep -q '^OdbcDriver=SQL Server' "$deploy/Zurivedur2.ini" || { echo "build-windows.sh: no OdbcDriver line in app/Zurivedur2.ini" >&2; exit 1; }
  packaging/windows/make-wxs.sh "$deploy" "$version" > "$build/zurivedur2.wxs"
  ( cd "$deploy" && wixl -a x64 -o "$msi" "$build/zurivedur2.wxs" )
  # The settings file and the connection example are the administrator's:
  # never overwritten by an upgrade or a repair (128), kept when the program
  # is removed (16), 64-bit (256).
  msibuild "$msi" -q "UPDATE Component SET Attributes = 400 WHERE Component = 'cSettings' OR Component = 'cConnectionExample'"
  echo "build-windows.sh: $msi ($(du -k "$msi" | cut -f1) kB)"
fi

# ---------------------------------------------------------------- MSI check
if [ "$what" = msi-check ]; then
  export WINEPREFIX=$build/wine-msi
  rm -rf "$WINEPREFIX"
  wineboot -i > "$build/wineboot-msi.log" 2>&1
  pf="$WINEPREFIX/drive_c/Program Files/Zurivedur2"
  wine msiexec /i "Z:$msi" /qn
  [ -f "$pf/zurivedur2.exe" ] || { echo "msi-check: the program was not installed" >&2; exit 1; }
  # Windows puts a per-machine entry in the common Start menu; Wine 8 puts
  # it in the installing user's.
  [ -n "$(find "$WINEPREFIX/drive_c" -path "*Start Menu/Programs/Zurivedur2.lnk" | head -n 1)" ] \
    || { echo "msi-check: no Start-menu entry" >&2; exit 1; }
  wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null | tr -d '\r' \
    | grep -A12 "DisplayName.*Zurivedur2" > "$build/msi-check-uninstall-entry.txt" || true
  grep -q "DisplayVersion.*$version" "$build/msi-check-uninstall-entry.txt" \
    || { echo "msi-check: no uninstall entry with version $version" >&2; exit 1; }
  # A reinstall (as an upgrade does) keeps the administrator's settings.
  printf '; the administrator edited this file\r\n' >> "$pf/Zurivedur2.ini"
  wine msiexec /i "Z:$msi" REINSTALL=ALL REINSTALLMODE=vomus /qn
  grep -q "the administrator edited" "$pf/Zurivedur2.ini" \
    || { echo "msi-check: a reinstall overwrote Zurivedur2.ini" >&2; exit 1; }
  # The administrator's connection file, to a demo database made by the
  # installed generator.
  data="$WINEPREFIX/drive_c/ProgramData/Zurivedur2"
  mkdir -p "$data"
  wine "C:\\Program Files\\Zurivedur2\\zurivedur2-demodb.exe" 'C:\ProgramData\Zurivedur2\Tavik.db' > /dev/null
  printf 'DriverID=SQLite\r\nDatabase=C:\\ProgramData\\Zurivedur2\\Tavik.db\r\n' > "$pf/Tavik.con"
  shot=$build/msi-check.png
  rm -f "$shot"
  # The Wine processes started so far have no display; the program's must
  # start beside a desktop process of its own, inside Xvfb.
  wineserver -k || true
  wineserver -w || true
  xvfb-run -a -s "-screen 0 1600x1000x24" bash -c '
    wine "C:\\Program Files\\Zurivedur2\\zurivedur2.exe" > "$0/msi-check-run.log" 2>&1 &
    for i in $(seq 120); do
      xwininfo -root -tree | grep -q "\"Verkstaden AB\"" && break
      sleep 1
    done
    sleep 5
    xwininfo -root -tree | grep -q "\"Verkstaden AB\"" && import -window root "$1"
    wineserver -k' "$build" "$shot"
  [ -f "$shot" ] || { echo "msi-check: the installed program showed no window" >&2; exit 1; }
  log=$(find "$WINEPREFIX/drive_c/users" -path "*AppData/Local/Zurivedur2/zurivedur2.log" | head -n 1)
  [ -n "$log" ] && grep -q "Connected (SQLite)" "$log" \
    || { echo "msi-check: the installed program did not reach the demo database" >&2; exit 1; }
  wine msiexec /x "Z:$msi" /qn
  [ ! -e "$pf/zurivedur2.exe" ] || { echo "msi-check: the program is still installed" >&2; exit 1; }
  [ -f "$pf/Tavik.con" ] || { echo "msi-check: uninstalling removed the administrator's Tavik.con" >&2; exit 1; }
  wineserver -k || true
  echo "build-windows.sh: the MSI installed, started ($shot) and uninstalled under Wine; log $log"
fi
