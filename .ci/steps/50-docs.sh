#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The documentation step: runs the tests of the documentation check, then the check itself over
# README.md, docs/*.md, docs/trbench.1 and the public headers' prose. The check is
# .ci/docs/check_docs.py (its header lists the block directives and the figure markers); the
# figures are defined in .ci/docs/figures.toml, each with its value and the program that prints
# it. TRELM_DOCS_LONG=1 also runs the blocks of minutes. Nothing is written to the source tree or
# the system.
set -euo pipefail
src="$(cd "$(dirname "$0")/../.." && pwd)"

# shellcheck source=.ci/lib.sh
. "$src/.ci/lib.sh"
# The check itself; the README's first programs, the Debian package and the reference manual of
# docs/building.md; nm for the count of exported entries.
need_packages python3:python3 pkg-config:pkg-config cc:gcc c++:g++ cmake:cmake make:make \
  dpkg-shlibdeps:dpkg-dev file:file doxygen:doxygen nm:binutils

echo "-- the documentation check's own tests"
python3 -m unittest discover -s "$src/.ci/docs" -p 'test_*.py'
python3 "$src/.ci/docs/check_docs.py" --root "$src"
