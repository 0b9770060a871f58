#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that every C and C++ source of the repository (*.c, *.cpp, *.h, *.hpp: the tracked files
# of a clone, every such file of a source tree without git) is laid out as the repository's
# .clang-format says: clang-format --dry-run -Werror reports each line it would change, and any
# such line fails the step. Installs clang-format when the machine lacks it. Changes nothing.
set -euo pipefail
src="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$src"

# shellcheck source=.ci/lib.sh
. "$src/.ci/lib.sh"
need_packages clang-format:clang-format

files=()
if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  while IFS= read -r -d '' f; do files+=("$f"); done \
    < <(git -C "$src" ls-files -z -- '*.c' '*.cpp' '*.h' '*.hpp')
else
  while IFS= read -r -d '' f; do files+=("${f#./}"); done \
    < <(find . -path ./build -prune -o -path './build-*' -prune -o -type f \
             \( -name '*.c' -o -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \) -print0)
fi
[ ${#files[@]} -gt 0 ] || { echo "FAIL: no source found" >&2; exit 1; }

echo "-- $(clang-format --version | head -1): ${#files[@]} sources"
if ! clang-format --style=file --dry-run -Werror "${files[@]}"; then
  echo "FAIL: the sources above are not formatted; run clang-format -i on them" >&2
  exit 1
fi
echo "-- format: every source as .clang-format lays it out"
