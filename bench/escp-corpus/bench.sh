#!/bin/sh
# ESC/P benchmark: a 1000-page invoice through --emulation escp and, for comparison, the same
# bytes through the control-code engine (the test PRNCONTR.COD); time and PDF size of each.
# Usage: bench/escp-corpus/bench.sh BUILD_DIR [PAGES]
set -eu
build=${1:?build folder}
pages=${2:-1000}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SPOOLAR_DRIVE_C="$work/c" QT_QPA_PLATFORM=minimal:enable_fonts
python3 "$here/make_jobs.py" --invoice-pages "$pages" > "$work/invoice.prn"
spoolar="$build/app/spoolar"
t0=$(date +%s.%N)
"$spoolar" --convert "$work/invoice.prn" --emulation escp -o "$work/escp.pdf" > /dev/null 2>&1
t1=$(date +%s.%N)
"$spoolar" --convert "$work/invoice.prn" --control-codes "$here/../../tests/fixtures/PRNCONTR.COD" \
    -o "$work/codes.pdf" > /dev/null 2>&1
t2=$(date +%s.%N)
echo "pages (escp): $(pdfinfo "$work/escp.pdf" | awk '/^Pages:/ {print $2}')"
echo "escp:          $(echo "$t1 - $t0" | bc) s, $(stat -c %s "$work/escp.pdf") bytes"
echo "control codes: $(echo "$t2 - $t1" | bc) s, $(stat -c %s "$work/codes.pdf") bytes"
# Every line of the invoice is in the text, in its place.
missing=$(pdftotext -layout "$work/escp.pdf" - | grep -c "Articolo num. 40 citt" || true)
echo "pages with their 40th line: $missing"
# The corpus: each job converts, and no byte of an escape sequence reaches the text.
for job in "$here"/*.prn; do
  name=$(basename "$job" .prn)
  "$spoolar" --convert "$job" --emulation escp -o "$work/$name.pdf" > /dev/null 2>&1 ||
    { echo "$name: not converted"; continue; }
  stray=$(pdftotext "$work/$name.pdf" - | grep -c "$(printf '\033')" || true)
  echo "$name: $(pdfinfo "$work/$name.pdf" | awk '/^Pages:/ {print $2}') pages," \
       "$(pdfimages -list "$work/$name.pdf" | tail -n +3 | wc -l) images, $stray lines with ESC"
done
