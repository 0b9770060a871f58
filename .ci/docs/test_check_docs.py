#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Tests of check_docs.py: a small tree of documents, code and figure sources that passes, a table
of deliberately broken copies of it that the check must refuse (each for its own reason), the
writing of a changed figure at every place, and the real documents of this repository."""

import contextlib
import io
import sys
import tempfile
import textwrap
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import check_docs  # noqa: E402

FENCE = "```"

README = f"""\
# demo

Every index costs one <!-- fig:node-size -->48-byte node per value.

**Ascending input is quadratic**: <!-- fig:asc-5 -->986 rebuilds for 10^5 values,
then <!-- fig:asc-6 -->9,854 for 10^6. Load a list and convert it.

<!-- check: run -->
{FENCE}sh
echo hello
{FENCE}
<!-- check: output -->
{FENCE}
hello
{FENCE}

The run it comes from:

<!-- check: recorded kinds -->
{FENCE}text
N = 100000
ascending into BALANCED:          0.562 s (986 rebuilds)
{FENCE}

<!-- check: excerpt code/limits.h -->
{FENCE}c
/* the sizes */
{FENCE}

<!-- check: ci-run -->
{FENCE}sh
make test      # the tests
{FENCE}

<!-- check: table-excerpt docs/table.md -->
| a | 1 |
| b | 2 |

- a list item
    with an indented continuation, which is no code block
"""

TABLE = """\
# the whole table

| a | 1 |
| b | 2 |
| c | 3 |
"""

MANUAL = """\
.TH DEMO 1
.SH DESCRIPTION
A tree fed ascending values is rebuilt 986\\" fig:asc-5
times for 100000 values, 9854\\c\\" fig:asc-6
, for a million.
.PP
.\\" check: text
.nf
a drawing
.fi
"""

HEADER = """\
/**
 * @file demo.h
 * @brief Ascending values cost about <!-- fig:cmp -->160 comparisons per insertion at 20000
 * values.
 */
"""

FIGURES = """\
[sources.limits]
run = "cat code/limits.h"

[sources.kinds]
run = "sh code/kinds.sh"
mask = ['\\d+\\.\\d+ s\\b']

[sources.kinds6]
run = "sh code/kinds6.sh"

[sources.cmp]
run = "sh code/cmp.sh"

[figures]
node-size = { value = "48", source = "limits", match = '^#define NODE_SIZE (\\d+)$' }
asc-5 = { value = "986", source = "kinds", match = '^ascending into BALANCED: .*\\((\\d+) rebuilds\\)' }
asc-6 = { value = "9854", source = "kinds6", match = '^ascending into BALANCED: .*\\((\\d+) rebuilds\\)' }
cmp = { value = "160", source = "cmp", count = '^cmp$' }
"""

FILES = {
    "README.md": README,
    "docs/table.md": TABLE,
    "docs/trbench.1": MANUAL,
    "lib/include/demo.h": HEADER,
    ".ci/run": "set -e\nmake test\n",
    ".ci/docs/figures.toml": FIGURES,
    "code/limits.h": "/* the sizes */\n#define NODE_SIZE 48\n",
    "code/kinds.sh": "echo 'N = 100000'\necho 'ascending into BALANCED:          0.861 s (986 rebuilds)'\n",
    "code/kinds6.sh": "echo 'ascending into BALANCED:          79.971 s (9854 rebuilds)'\n",
    "code/cmp.sh": "i=0\nwhile [ $i -lt 160 ]; do echo cmp; i=$((i + 1)); done\n",
}

# The broken documents: (what is broken, file, text replaced, replacement, what the refusal says,
# whether it takes a run to see). Each must be refused; the tree is the passing one otherwise.
BROKEN = [
    ("two counts swapped in the README", "README.md",
     "<!-- fig:asc-5 -->986 rebuilds for 10^5 values,\nthen <!-- fig:asc-6 -->9,854",
     "<!-- fig:asc-5 -->9,854 rebuilds for 10^5 values,\nthen <!-- fig:asc-6 -->986",
     "figure asc-5 is 9,854 here, but 986", False),
    ("two counts swapped in the manual page", "docs/trbench.1",
     'rebuilt 986\\" fig:asc-5\ntimes for 100000 values, 9854\\c',
     'rebuilt 9854\\" fig:asc-5\ntimes for 100000 values, 986\\c',
     "docs/trbench.1:3: figure asc-5 is 9854 here", False),
    ("a count changed in the header's prose (160 to 16)", "lib/include/demo.h",
     "about <!-- fig:cmp -->160", "about <!-- fig:cmp -->16",
     "lib/include/demo.h:3: figure cmp is 16 here, but 160", False),
    ("a constant changed in a document", "README.md",
     "<!-- fig:node-size -->48-byte", "<!-- fig:node-size -->40-byte",
     "figure node-size is 40 here", False),
    ("a constant changed in the code, not in the documents", "code/limits.h",
     "NODE_SIZE 48", "NODE_SIZE 56", "`cat code/limits.h` gives 56", True),
    ("a stale recorded block", "README.md",
     "0.562 s (986 rebuilds)", "0.562 s (985 rebuilds)",
     "README.md:19: the recorded run differs", True),
    ("a recorded run whose program now prints another line", "code/kinds.sh",
     "echo 'N = 100000'", "echo 'N = 100001'", "the recorded run differs", True),
    ("a figure moved to another sentence, its marker left", "README.md",
     "<!-- fig:asc-5 -->986 rebuilds for 10^5 values,\nthen",
     "<!-- fig:asc-5 -->rebuilds for 10^5 values,\nthen 986, and",
     "the figure asc-5 marks no number", False),
    ("a marker moved to another number", "README.md",
     "<!-- fig:asc-5 -->986 rebuilds for 10^5", "986 rebuilds for <!-- fig:asc-5 -->10^5",
     "figure asc-5 is 10 here, but 986", False),
    ("a figure moved in the manual page, its marker left", "docs/trbench.1",
     'rebuilt 986\\" fig:asc-5\ntimes', 'rebuilt\\" fig:asc-5\n986 times',
     "the figure asc-5 marks no number", False),
    ("an unused figure definition", ".ci/docs/figures.toml", "[figures]\n",
     '[figures]\nold-count = { value = "7", source = "cmp", count = "cmp" }\n',
     "figure old-count is used by no document", False),
    ("a figure defined nowhere", "README.md", "fig:node-size", "fig:node-bytes",
     "figure node-bytes: defined nowhere", False),
    ("a source used by nothing", ".ci/docs/figures.toml", "[figures]\n",
     '[sources.spare]\nrun = "true"\n\n[figures]\n', "source spare is used by no figure", False),
    ("a source that no longer prints its figure", "code/cmp.sh", "echo cmp", "echo cmq",
     "figure cmp (lib/include/demo.h:3): `sh code/cmp.sh` gives no value", True),
    ("an unmarked block", "README.md", "<!-- check: excerpt code/limits.h -->\n", "",
     "a block without a check directive", False),
    ("an unmarked block in the manual page", "docs/trbench.1", '.\\" check: text\n', "",
     "docs/trbench.1:7: a block without a check directive", False),
    ("an indented code block", "README.md", "The run it comes from:\n",
     "The run it comes from:\n\n    make demo\n", "an indented code block", False),
    ("a directive without its block", "README.md", "The run it comes from:\n",
     "<!-- check: run -->\nThe run it comes from:\n", "is not followed by a block", False),
    ("the old figures comment of a paragraph", "README.md", "**Ascending input",
     "<!-- figures: asc-5=986 asc-6=9854 -->\n**Ascending input",
     "a figures comment for a paragraph", False),
    ("a marker that starts its line (an HTML block in Markdown)", "README.md",
     "values,\nthen <!-- fig:asc-6 -->9,854", "values, then\n<!-- fig:asc-6 -->9,854",
     "would start an HTML block", False),
    ("a malformed marker", "README.md", "<!-- fig:node-size -->48", "<!--fig:node-size-->48",
     "a figure marker not of the form", False),
    ("an output that differs from the run", "README.md", "echo hello", "echo hullo",
     "the output differs", True),
    ("an excerpt that is not in its file", "code/limits.h", "the sizes", "sizes",
     "is not lines of code/limits.h", True),
    ("a command .ci/run does not run", ".ci/run", "make test\n", "make check\n",
     ".ci/run does not run: make test", True),
    ("a table row that is not in its file", "docs/table.md", "| b | 2 |\n", "",
     "a row that is not in docs/table.md: | b | 2 |", True),
]


def quiet(fn, *args):
    """Runs fn(*args) with its printing captured; returns its result and what it printed."""
    out, err = io.StringIO(), io.StringIO()
    with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
        rc = fn(*args)
    return rc, out.getvalue() + err.getvalue()


class Tree:
    """The passing tree, written into a fresh directory."""

    def __init__(self, tmp: str):
        self.root = Path(tmp)
        for rel, text in FILES.items():
            self.write(rel, text)

    def write(self, rel: str, text: str):
        (self.root / rel).parent.mkdir(parents=True, exist_ok=True)
        (self.root / rel).write_text(text)

    def read(self, rel: str) -> str:
        return (self.root / rel).read_text()

    def replace(self, rel: str, old: str, new: str):
        text = self.read(rel)
        assert text.count(old) == 1, (rel, old)
        self.write(rel, text.replace(old, new))

    def check(self, *flags: str):
        return quiet(check_docs.main, ["--root", str(self.root), *flags])


class TheTree(unittest.TestCase):
    def test_the_passing_tree_passes_with_its_runs(self):
        with tempfile.TemporaryDirectory() as tmp:
            rc, out = Tree(tmp).check()
            self.assertEqual(rc, 0, out)
            self.assertIn("1 recorded runs compared, 4 figures at 6 places checked", out)

    def test_times_of_a_recorded_run_are_masked(self):
        with tempfile.TemporaryDirectory() as tmp:
            tree = Tree(tmp)
            tree.replace("README.md", "0.562 s", "12.5 s")
            rc, out = tree.check()
            self.assertEqual(rc, 0, out)


class BrokenDocuments(unittest.TestCase):
    def test_each_broken_document_is_refused(self):
        for what, rel, old, new, says, needs_run in BROKEN:
            with self.subTest(what), tempfile.TemporaryDirectory() as tmp:
                tree = Tree(tmp)
                tree.replace(rel, old, new)
                rc, out = tree.check("--static")
                if needs_run:
                    self.assertEqual(rc, 0, f"seen without a run: {out}")
                    rc, out = tree.check()
                self.assertEqual(rc, 1, out)
                self.assertIn(says, out)


class ChangingAFigure(unittest.TestCase):
    def test_sync_writes_the_value_at_every_marker_in_its_style(self):
        with tempfile.TemporaryDirectory() as tmp:
            tree = Tree(tmp)
            tree.replace(".ci/docs/figures.toml", 'value = "9854"', 'value = "10120"')
            rc, out = tree.check("--static")
            self.assertEqual(rc, 1)
            self.assertEqual(out.count("figure asc-6 is"), 2, out)
            rc, out = tree.check("--sync")
            self.assertEqual(rc, 0, out)
            self.assertIn("then <!-- fig:asc-6 -->10,120 for 10^6", tree.read("README.md"))
            self.assertIn('values, 10120\\c\\" fig:asc-6\n', tree.read("docs/trbench.1"))
            rc, out = tree.check("--static")
            self.assertEqual(rc, 0, out)

    def test_record_takes_the_values_from_the_sources(self):
        with tempfile.TemporaryDirectory() as tmp:
            tree = Tree(tmp)
            tree.replace("code/cmp.sh", "-lt 160", "-lt 172")
            rc, out = tree.check()
            self.assertEqual(rc, 1)
            rc, out = tree.check("--record")
            self.assertEqual(rc, 0, out)
            self.assertIn('cmp = { value = "172"', tree.read(".ci/docs/figures.toml"))
            self.assertIn("about <!-- fig:cmp -->172 comparisons", tree.read("lib/include/demo.h"))
            rc, out = tree.check()
            self.assertEqual(rc, 0, out)


class Markers(unittest.TestCase):
    def test_a_marker_in_a_code_span_is_shown_not_checked(self):
        problems = []
        marks = check_docs.md_marks("write `<!-- fig:NAME -->48` before it", "a.md", 1, problems)
        self.assertEqual((marks, problems), ([], []))

    def test_numbers_as_written(self):
        for line, number in [("the <!-- fig:a -->200,000 employees", "200,000"),
                             ("then <!-- fig:a -->1543.0;", "1543.0"),
                             ("one <!-- fig:a -->48-byte node", "48"),
                             ("size/<!-- fig:a -->8 insertions", "8")]:
            with self.subTest(line):
                problems = []
                marks = check_docs.md_marks(line, "a.md", 1, problems)
                self.assertEqual([m.number for m in marks], [number])
                self.assertEqual(problems, [])


class TheRealDocuments(unittest.TestCase):
    def test_the_documents_of_this_repository_pass_without_a_run(self):
        # The whole check, with its runs, is the docs step itself.
        rc, out = quiet(check_docs.main, ["--root", str(HERE.parent.parent), "--static"])
        self.assertEqual(rc, 0, out)


if __name__ == "__main__":
    unittest.main()
