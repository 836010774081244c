#!/usr/bin/env bash
# Fails when a C++ file of the tree is not formatted as .clang-format says; prints the files.
# Fix with: git ls-files '*.cpp' '*.h' | xargs clang-format -i
set -euo pipefail
cd "$(dirname "$0")/.."
bad=()
while IFS= read -r file; do
  if ! clang-format --dry-run --Werror "$file" >/dev/null 2>&1; then
    bad+=("$file")
  fi
done < <(git ls-files '*.cpp' '*.h')
if [ ${#bad[@]} -gt 0 ]; then
  echo "File non formattati secondo .clang-format:" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
