#!/usr/bin/env bash
# Builds the Debian package into build-deb/package/zurivedur2_<version>_<arch>.deb:
# the program and the demo generator only, with Debian's hardening flags,
# installed under /usr.
set -euo pipefail
cd "$(dirname "$0")/.."

for tool in dpkg-buildflags dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "$tool is needed: apt-get install dpkg-dev" >&2; exit 1; }
done
# The translations are compiled with Qt's lrelease.
if ! dpkg-query -W -f='${Status}' qt6-l10n-tools 2>/dev/null | grep -q "install ok installed"; then
  echo "Installing: qt6-l10n-tools"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends qt6-l10n-tools
fi

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build-deb -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DZURIVEDUR2_BUILD_TESTS=OFF -DZURIVEDUR2_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  "${launcher[@]}" >/dev/null
cmake --build build-deb
rm -rf build-deb/package
(cd build-deb && cpack -G DEB)
ls build-deb/package/*.deb
