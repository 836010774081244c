#!/usr/bin/env bash
# Puts an example job into C:\SPOOL the way a producing program does: the data file (and the fax
# cover file) complete first, the settings file, which starts the job, last. Every file is
# written under a hidden name and then linked to its job name, so no name is ever seen half
# written and a name another program took meanwhile is never overwritten.
#
# Usage: examples/drop.sh NAME [PRINTER]
#   NAME     a folder of examples/ (invoice, delivery-note, chart, fax)
#   PRINTER  the printer of the settings line (default: the one in the example, "PDF Embedded")
# Drive C is the folder SPOOLAR_DRIVE_C (default ~/.local/share/spoolar/drive_c), as for spoolar.
set -euo pipefail
export LC_ALL=C # the settings line is counted in bytes

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "uso: $0 NOME [STAMPANTE]" >&2
  exit 2
fi
here="$(cd "$(dirname "$0")" && pwd)"
example="$here/$1"
if [ ! -f "$example/job.set" ] || [ ! -f "$example/job.dat" ]; then
  echo "$0: esempio sconosciuto: $1 (esempi: invoice delivery-note chart fax)" >&2
  exit 2
fi

drive="${SPOOLAR_DRIVE_C:-$HOME/.local/share/spoolar/drive_c}"
# The spool folder keeps the case it was created with (a DOS program may have made "spool").
spool="$(find "$drive" -maxdepth 1 -type d -iname spool -print -quit 2>/dev/null || true)"
if [ -z "$spool" ]; then
  spool="$drive/SPOOL"
  mkdir -p "$spool"
fi

# The settings line with the printer in columns 9-67.
line="$(head -n 1 "$example/job.set" | tr -d '\r')"
if [ $# -eq 2 ]; then
  if [ ${#2} -gt 59 ]; then
    echo "$0: nome della stampante troppo lungo (al massimo 59 caratteri): $2" >&2
    exit 2
  fi
  line="$(printf '%s%-59s%s' "${line:0:8}" "$2" "${line:67}")"
fi

# New files get the mode the umask gives, as a program that simply creates them would.
mode="$(printf '%04o' $((0666 & ~0$(umask))))"
tmp=()
cleanup() { rm -f "${tmp[@]}"; }
trap cleanup EXIT
# Copies standard input into a new hidden file of the spool folder, synced; its name in $staged.
stage() {
  staged="$(mktemp "$spool/.drop-XXXXXX")"
  tmp+=("$staged")
  cat > "$staged"
  chmod "$mode" "$staged"
  sync "$staged"
}

# Letterheads, logos and pictures the job uses lie in C:\SPOOL.
if [ -d "$example/spool" ]; then
  for f in "$example/spool"/*; do
    name="$(basename "$f")"
    stage < "$f"
    mv -f "$staged" "$spool/$name"
  done
fi

stage < "$example/job.dat"
data="$staged"
cover=""
if [ -f "$example/job.cov" ]; then
  stage < "$example/job.cov"
  cover="$staged"
fi
stage < <(printf '%s\r\n' "$line")
settings="$staged"

# The lowest number that no job file uses, in any case; a link refuses a name that exists.
n=1
while true; do
  if [ -z "$(find "$spool" -maxdepth 1 -iname "SP[OLC]$n.TMP" -print -quit)" ] &&
     ln "$data" "$spool/SPL$n.TMP" 2>/dev/null; then
    break
  fi
  n=$((n + 1))
done
if [ -n "$cover" ]; then
  ln "$cover" "$spool/SPC$n.TMP"
fi
ln "$settings" "$spool/SPO$n.TMP"
echo "C:\\SPOOL\\SPO$n.TMP"
