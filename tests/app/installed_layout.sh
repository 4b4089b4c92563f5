#!/usr/bin/env bash
# The installed layout: install into a DESTDIR, check the links and files,
# then start the program through a link of its own and see in its log that it
# found the connection file and the settings beside it.
# Arguments: the cmake program and the build folder.
set -euo pipefail
cmake=$1
build=$2

work=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

root=$work/root
DESTDIR=$root "$cmake" --install "$build" >/dev/null
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
src=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
progdir=$prefix/lib/zurivedur2
prog=$root$progdir
ini=$(cd "$root" && find . -path '*/zurivedur2/Zurivedur2.ini' -not -path ".$progdir/*" | head -n1)
[ -n "$ini" ] || fail "no Zurivedur2.ini installed outside the program folder"
confdir=$(dirname "${ini#.}")        # as on the target system, e.g. /etc/zurivedur2
conf=$root$confdir

# The program in its own folder; the command is an absolute link to it.
[ -x "$prog/zurivedur2" ] && [ ! -L "$prog/zurivedur2" ] || fail "program not in $progdir"
[ "$(readlink "$root$prefix/bin/zurivedur2")" = "$progdir/zurivedur2" ] || fail "bin/zurivedur2 is no absolute link to the program"
[ -x "$root$prefix/bin/zurivedur2-demodb" ] || fail "zurivedur2-demodb not installed"
# Beside the program: links to the real files.
[ "$(readlink "$prog/Tavik.con")" = "$confdir/Tavik.con" ] || fail "Tavik.con beside the program is no link to $confdir"
[ "$(readlink "$prog/Zurivedur2.ini")" = "$confdir/Zurivedur2.ini" ] || fail "Zurivedur2.ini beside the program is no link to $confdir"
[ "$(stat -c %a "$conf/Zurivedur2.ini")" = 640 ] || fail "Zurivedur2.ini is not mode 640"
[ -f "$conf/Tavik.con.example" ] && [ ! -e "$conf/Tavik.con" ] || fail "the example connection file must not be Tavik.con"
# The installed settings are the program's own, customer profile included.
cmp -s "$conf/Zurivedur2.ini" "$src/app/Zurivedur2.ini" || fail "installed Zurivedur2.ini differs from app/Zurivedur2.ini"
# Desktop entry and icons.
desktop=$root$prefix/share/applications/zurivedur2.desktop
grep -q "^Comment=.*$version" "$desktop" || fail "desktop entry's comment lacks version $version"
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$desktop" || fail "desktop-file-validate"; fi
for size in 16 24 32 48 64 128 256; do
  [ -f "$root$prefix/share/icons/hicolor/${size}x${size}/apps/zurivedur2.png" ] || fail "no ${size}px icon"
done
[ -f "$root$prefix/share/icons/hicolor/scalable/apps/zurivedur2.svg" ] || fail "no scalable icon"

# The links of this test (the installed ones point outside the DESTDIR).
mkdir -p "$work/demo" "$work/bin" "$work/data" "$work/elsewhere"
"$root$prefix/bin/zurivedur2-demodb" "$work/demo/Tavik.db" >/dev/null
printf 'DriverID=SQLite\nDatabase=%s\n' "$work/demo/Tavik.db" > "$conf/Tavik.con"
sed -i 's/^Caption=.*/Caption=Länkverkstaden/' "$conf/Zurivedur2.ini"
ln -sfn "$conf/Tavik.con" "$prog/Tavik.con"
ln -sfn "$conf/Zurivedur2.ini" "$prog/Zurivedur2.ini"
ln -s "$prog/zurivedur2" "$work/bin/zurivedur2"

cd "$work/elsewhere"
XDG_DATA_HOME=$work/data "$work/bin/zurivedur2" >"$work/out.txt" 2>&1 &
pid=$!
log=$work/data/Zurivedur2/zurivedur2.log
for _ in $(seq 1 300); do
  if grep -q 'Connected (SQLite)' "$log" 2>/dev/null; then break; fi
  kill -0 "$pid" 2>/dev/null || { cat "$work/out.txt" "$log" >&2 2>/dev/null; fail "the program ended early"; }
  sleep 0.1
done
grep -q 'Connected (SQLite)' "$log" || { cat "$log" >&2; fail "no connection within 30 s"; }
expect() { grep -qF -- "$1" "$log" || { cat "$log" >&2; fail "log lacks: $1"; }; }
expect "Zurivedur2 $version started"
expect "program folder $prog"
expect "Settings: $prog/Zurivedur2.ini, caption \"Länkverkstaden\""
expect "Profile: connection file $prog/Tavik.con (link to $conf/Tavik.con)"
expect "Connecting: driver SQLite, database file $work/demo/Tavik.db"
if grep -q 'Message:' "$log"; then cat "$log" >&2; fail "a message was shown"; fi
echo "installed layout: ok"
