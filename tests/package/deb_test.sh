#!/usr/bin/env bash
# The Debian package, as an office machine gets it: cpack -G DEB from the build tree, unpacked
# into a scratch root with dpkg -x (nothing is installed on this machine). The package holds the
# program, its help, menu and autostart entries, icon, user unit, man page and the protocol page
# with the examples; it depends on the libraries the program links and on the fonts it draws
# with; and the unpacked program runs.
# Usage: deb_test.sh BUILD_DIR
set -euo pipefail
build="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/pkg" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack -G DEB"; }
deb="$(ls "$scratch"/pkg/spoolar_*.deb 2>/dev/null | head -n 1)"
[ -n "$deb" ] || { cat "$scratch/cpack.log" >&2; fail "no spoolar_*.deb made"; }

root="$scratch/root"
dpkg -x "$deb" "$root"
for f in usr/bin/spoolar usr/bin/spoolar-tray \
         usr/share/applications/spoolar.desktop \
         usr/share/icons/hicolor/scalable/apps/spoolar.svg \
         etc/xdg/autostart/spoolar.desktop \
         usr/lib/systemd/user/spoolar.service \
         usr/share/man/man1/spoolar.1.gz \
         usr/share/spoolar/Spoolar_Help.rtf \
         usr/share/doc/spoolar/protocol.md \
         usr/share/doc/spoolar/examples/drop.sh \
         usr/share/doc/spoolar/examples/PRNCONTR.COD \
         usr/lib/cups/filter/spoolar-escp-filter \
         usr/share/cups/model/spoolar/spoolar-escp.ppd \
         usr/share/cups/mime/spoolar-escp.types \
         usr/share/cups/mime/spoolar-escp.convs; do
  [ -f "$root/$f" ] || fail "the package has no /$f"
done
[ -x "$root/usr/share/doc/spoolar/examples/drop.sh" ] || fail "drop.sh is not executable"
# CUPS runs only filters that nobody but root may change.
[ "$(stat -c %a "$root/usr/lib/cups/filter/spoolar-escp-filter")" = 755 ] ||
  fail "the CUPS filter is not mode 755"
grep -qx 'ExecStart=spoolar --headless' "$root/usr/lib/systemd/user/spoolar.service" ||
  fail "the unit does not start spoolar --headless"

# Library dependencies (dpkg-shlibdeps) and the fonts.
depends="$(dpkg-deb -f "$deb" Depends)"
for p in libqt6core6 libqt6gui6 libhpdf libzint libcups2 libcurl4 libfontconfig1 fonts-liberation; do
  case "$depends" in *"$p"*) ;; *) fail "Depends lacks $p: $depends" ;; esac
done

# The unpacked program runs, and its man page reads without a warning.
help="$("$root/usr/bin/spoolar" --help)" || fail "spoolar --help"
case "$help" in *"--submit"*) ;; *) fail "spoolar --help: $help" ;; esac
warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/spoolar.1.gz" 2>&1 >/dev/null)"
[ -z "$warnings" ] || fail "man page: $warnings"
echo "ok: $(basename "$deb"), Depends: $depends"
