#!/usr/bin/env bash
# Screenshots of every window as a user sees them: a virtual display with a window manager
# (openbox, which draws frames and keeps windows out of the panel's strip) and a 32-pixel
# panel at the bottom holding the notification area (trayer), so the tray icon shows too.
#
#   bash scripts/screenshots.sh [OUTPUT_DIR]        (default: screenshots/)
#
# SCREEN=2560x1440 takes them on a wider screen (default 1920x1080). SPOOLAR_BUILD_DIR names a
# build folder that already holds the tour (target spoolar_screenshots) instead of building a
# release build of its own.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$(mkdir -p "${1:-$root/screenshots}" && cd "${1:-$root/screenshots}" && pwd)"
screen="${SCREEN:-1920x1080}"

bash "$root/scripts/setup-deps.sh"
# Only the pictures need a window manager; the program and its tests do not.
if ! command -v openbox >/dev/null; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends openbox >/dev/null
fi

build="${SPOOLAR_BUILD_DIR:-$root/build-release}"
if [ -z "${SPOOLAR_BUILD_DIR:-}" ]; then
  bash "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DSPOOLAR_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target spoolar_screenshots >/dev/null

xvfb-run -a -s "-screen 0 ${screen}x24" bash -c '
  openbox --sm-disable &
  wm=$!
  sleep 1
  trayer --edge bottom --align right --widthtype request --height 32 \
         --SetDockType true --SetPartialStrut true --transparent false --tint 0x202020 &
  tray=$!
  sleep 1
  "$0" "$1"
  kill $tray $wm' "$build/scripts/screenshots/spoolar_screenshots" "$out"
