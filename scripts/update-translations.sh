#!/usr/bin/env bash
# Refreshes the English translation's source texts from the program's sources
# with Qt's lupdate: new texts come in unfinished, texts no longer in the
# sources are dropped, finished translations stay. Then translate the
# unfinished ones (Qt Linguist, or by hand in the .ts) and build.
#
#   scripts/update-translations.sh [file.ts]
#
# With a file, that copy is refreshed instead of translations/zurivedur2_en.ts
# (the tests check this way that the translation is current).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
ts=${1:-$top/translations/zurivedur2_en.ts}

lupdate=
for candidate in /usr/lib/qt6/bin/lupdate "$(command -v lupdate6 || true)"; do
  if [ -n "$candidate" ] && [ -x "$candidate" ]; then lupdate=$candidate; break; fi
done
[ -n "$lupdate" ] || { echo "update-translations.sh: lupdate not found: apt-get install qt6-l10n-tools" >&2; exit 1; }

# The folders whose texts a user sees; db/ holds only the demo's data.
cd "$top"
"$lupdate" -silent -no-obsolete -locations none -source-language sv_SE -target-language en \
  app board core data hint orderinfo planner -ts "$ts"
