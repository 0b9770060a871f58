#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The documentation check: every block of README.md, docs/*.md and docs/trbench.1 is run or
compared, and every figure the documents and the public headers' prose state is compared with
what the code gives.

Blocks. A block is a fenced block or a Markdown table right after a directive (Markdown), an
.nf/.fi block or a .TS/.TE table (the manual page, whose roff escapes are undone first; a table's
data rows are read with their cells separated by tabs). Each carries a directive on the line
before it:

  <!-- check: file NAME -->        .\\" check: file NAME     the block is saved as NAME (a path)
  <!-- check: run -->              .\\" check: run           the block is a bash script
  <!-- check: output [MASK] -->    .\\" check: output [MASK] what the last run block printed
  <!-- check: recorded SOURCE -->                            a recorded run: the block is what
                                                            the figures' SOURCE prints, the
                                                            source's masks (times) applied
  <!-- check: snippet TYPE -->                              C statements, compiled and run
  <!-- check: ci-run -->                                    a command .ci/run itself runs
  <!-- check: long -->                                      a run block of minutes: run only
                                                            with TRELM_DOCS_LONG=1
  <!-- check: excerpt FILE -->                              lines of FILE (a file a block saved,
                                                            or one of the source tree), in order
  <!-- check: decl -->                                      C declarations, compiled after
                                                            trelm.h (so they must be its own)
  <!-- check: manager-case -->                              a case of the manager guide's
  <!-- check: manager-call -->                              manager, or a call made with it
  <!-- check: text -->              .\\" check: text          a format or a drawing, not code
  <!-- check: table-excerpt FILE -->                        a Markdown table whose every row is
                                                            a line of FILE (of the source tree)
                                    .\\" check: rows CMD     a table whose data rows, cells
                                                            separated by tabs, are what the
                                                            shell command CMD prints

A fenced block, an .nf block or a manual-page table without a directive, and any indented code
block of Markdown (which no directive can mark), are refused.

Figures. A figure is marked where it stands: in Markdown and in the headers' comments by
<!-- fig:NAME --> right before the number (both Markdown and doxygen drop the comment), in the
manual page by \\" fig:NAME right after it, closing its line (\\c\\" fig:NAME when the next line
goes on without a blank, a comma after the number). Thousands separators are allowed.
Each NAME is defined once in figures.toml beside this file, with its value and the source
(a command run in a copy of the tree) that prints it; the check refuses a marker whose number is
not the value, a marker not at a number, a NAME defined nowhere, a definition that no document
uses, and, once the sources have run, a value that is not what its source prints. The value is
written in figures.toml only once: `--sync` writes it at every marker of that NAME, and
`--record` first sets every value to what its source prints.

Run blocks run one after the other in one working directory, a copy of the source tree, with HOME
a fresh directory; each sees the variables (lower-case names and exported ones) and the directory
the one before it left. Standard output and error are captured together. MASK is "trbench"
(times, rates and addresses masked as tests/e2e/run_case.sh does) or "numbers" (every number
becomes N and runs of blanks one blank). Snippets and the manager guide's blocks are compiled
inside snippet_main.c and manager_main.c beside this file. Nothing is written to the source tree
(except by --sync and --record) or the system.
"""

from __future__ import annotations

import argparse
import concurrent.futures
import dataclasses
import difflib
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import tomllib
from pathlib import Path

HERE = Path(__file__).resolve().parent

# --- the documents ------------------------------------------------------------------------------

NUMBER = r"-?(?:\d{1,3}(?:,\d{3})+|\d+)(?:\.\d+)?"
MD_MARK = re.compile(r"<!-- fig:([a-z0-9][a-z0-9-]*) -->(" + NUMBER + r")?(?![\d.,]\d)")
MD_MARK_LOOSE = re.compile(r"<!--\s*fig\b")
ROFF_MARK = re.compile(r"(" + NUMBER + r")?(?:\\c)?\\\" fig:([a-z0-9][a-z0-9-]*)$")
ROFF_MARK_LOOSE = re.compile(r"\\\"\s*fig\b")


@dataclasses.dataclass
class Block:
    where: str  # file:line of the directive
    directive: str
    body: list[str]

    @property
    def words(self) -> list[str]:
        return self.directive.split()

    @property
    def text(self) -> str:
        return "".join(line + "\n" for line in self.body)


@dataclasses.dataclass
class Mark:
    name: str
    number: str | None  # as written, None when no number is at the marker
    where: str
    line: int
    start: int  # offsets of the number in its line (for --sync)
    end: int


@dataclasses.dataclass
class Document:
    path: Path
    rel: str
    blocks: list[Block]
    marks: list[Mark]


def unroff(s: str) -> str:
    for a, b in (("\\fB", ""), ("\\fI", ""), ("\\fP", ""), ("\\fR", ""), ("\\-", "-"),
                 ("\\(dq", '"'), ("\\~", " "), ("\\&", "")):
        s = s.replace(a, b)
    return s.replace("\\e", "\\")


def md_marks(line: str, rel: str, n: int, problems: list[str]) -> list[Mark]:
    marks = []
    covered = 0
    # A code span shows a marker, it is none: blanked, the offsets kept.
    line = re.sub(r"`[^`]*`", lambda m: " " * len(m.group()), line)
    if re.match(r"^\s*<!-- fig:", line) and rel.endswith(".md"):
        problems.append(f"{rel}:{n}: a figure marker that starts its line would start an HTML "
                        "block: move a word before it")
    for m in MD_MARK.finditer(line):
        marks.append(Mark(m.group(1), m.group(2), f"{rel}:{n}", n, m.start(2), m.end(2)))
        covered += 1
        if m.group(2) is None:
            problems.append(f"{rel}:{n}: the figure {m.group(1)} marks no number: the number "
                            "goes right after <!-- fig:NAME -->")
    if len(MD_MARK_LOOSE.findall(line)) != covered:
        problems.append(f"{rel}:{n}: a figure marker not of the form <!-- fig:NAME -->NUMBER")
    return marks


def parse_markdown(path: Path, rel: str, problems: list[str]) -> Document:
    lines = path.read_text(encoding="utf-8").split("\n")
    blocks: list[Block] = []
    marks: list[Mark] = []
    want = None
    dline = 0
    inblock = 0  # 1: fenced, 2: a table after its directive, 9: an unmarked fence (skipped)
    body: list[str] = []
    prev_blank = True
    in_list = False

    def close():
        nonlocal inblock, want
        if inblock in (1, 2):
            blocks.append(Block(f"{rel}:{dline}", want, body))
        inblock, want = 0, None

    for n, line in enumerate(lines, 1):
        if inblock == 2:
            if line.startswith("|"):
                body.append(line)
                marks += md_marks(line, rel, n, problems)
                continue
            close()
        if inblock in (1, 9):
            if line.startswith("```"):
                close()
                prev_blank = False
            else:
                body.append(line)
            continue
        if re.match(r"^<!-- figures: .* -->$", line):
            problems.append(f"{rel}:{n}: a figures comment for a paragraph: mark each figure "
                            "where it stands, <!-- fig:NAME -->NUMBER")
            continue
        blank = line.strip() == ""
        m = re.match(r"^<!-- check: (.*) -->$", line)
        if m:
            if want is not None:
                problems.append(f"{rel}:{dline}: the check directive is not followed by a block")
            want, dline, prev_blank = m.group(1), n, False
            continue
        if prev_blank and re.match(r"^(    |\t)", line) and not in_list:
            problems.append(f"{rel}:{n}: an indented code block: fence it and give it a check "
                            "directive")
        fence = line.startswith("```")
        table = line.startswith("|") and want is not None
        if want is not None and (fence or table):
            body = [] if fence else [line]
            inblock = 1 if fence else 2
            if table:
                marks += md_marks(line, rel, n, problems)
            prev_blank = False
            continue
        if fence:
            problems.append(f"{rel}:{n}: a block without a check directive")
            body, inblock = [], 9
            continue
        if want is not None and not blank:
            problems.append(f"{rel}:{dline}: the check directive is not followed by a block")
            want = None
        marks += md_marks(line, rel, n, problems)
        # A list item and its indented continuation lines are no code block.
        if re.match(r"^[ \t]*([-*+]|[0-9]+\.)[ \t]", line):
            in_list = True
        elif not blank and not re.match(r"^[ \t]", line):
            in_list = False
        prev_blank = blank
    if inblock in (1, 9):
        problems.append(f"{rel}: an unterminated block")
    elif inblock == 2:
        close()
    if want is not None:
        problems.append(f"{rel}:{dline}: the check directive is not followed by a block")
    return Document(path, rel, blocks, marks)


def parse_roff(path: Path, rel: str, problems: list[str]) -> Document:
    lines = path.read_text(encoding="utf-8").split("\n")
    blocks: list[Block] = []
    marks: list[Mark] = []
    want = None
    dline = 0
    inblock = ""  # ".fi" or ".TE": the line that ends the block read
    keep = False  # whether the block read has a directive
    body: list[str] = []
    format_done = False
    for n, line in enumerate(lines, 1):
        if inblock:
            if line == inblock:
                if keep:
                    blocks.append(Block(f"{rel}:{dline}", want, body))
                inblock, want = "", None
            elif inblock == ".fi":
                body.append(unroff(line))
            elif not format_done:  # a table's options and format lines
                format_done = bool(re.search(r"\.[ \t]*$", line))
            elif line not in ("_", "=") and not line.startswith("."):
                body.append(unroff(line).replace("|", "\t"))
            continue
        if line.startswith('.\\" figures:'):
            problems.append(f"{rel}:{n}: a figures comment for a paragraph: mark each figure "
                            'where it stands, NUMBER\\" fig:NAME closing its line')
            continue
        m = re.match(r'^\.\\" check: (.*)$', line)
        if m:
            if want is not None:
                problems.append(f"{rel}:{dline}: the check directive is not followed by a block")
            want, dline = m.group(1), n
            continue
        if line in (".nf", ".TS"):
            keep = want is not None
            if not keep:
                problems.append(f"{rel}:{n}: a {'block' if line == '.nf' else 'table'} without "
                                "a check directive")
            body, format_done = [], False
            inblock = ".fi" if line == ".nf" else ".TE"
            continue
        if want is not None and line.strip() != "" and not re.match(r"^\.(RS|PP|RE|IP)", line):
            problems.append(f"{rel}:{dline}: the check directive is not followed by a block")
            want = None
        rm = ROFF_MARK.search(line)
        if rm:
            number = rm.group(1)
            start = rm.start(1) if number else rm.start()
            marks.append(Mark(rm.group(2), number, f"{rel}:{n}", n, start,
                              rm.end(1) if number else start))
            if number is None:
                problems.append(f"{rel}:{n}: the figure {rm.group(2)} marks no number: the "
                                'line ends with NUMBER\\" fig:NAME')
        if len(ROFF_MARK_LOOSE.findall(line)) != (1 if rm else 0):
            problems.append(f'{rel}:{n}: a figure marker not of the form NUMBER\\" fig:NAME '
                            "closing its line")
    if inblock:
        problems.append(f"{rel}: an unterminated block")
    if want is not None:
        problems.append(f"{rel}:{dline}: the check directive is not followed by a block")
    return Document(path, rel, blocks, marks)


def parse_header(path: Path, rel: str, problems: list[str]) -> Document:
    marks: list[Mark] = []
    for n, line in enumerate(path.read_text(encoding="utf-8").split("\n"), 1):
        marks += md_marks(line, rel, n, problems)
    return Document(path, rel, [], marks)


def documents(root: Path) -> list[Path]:
    """The checked documents: the README, docs/*.md, the manual page, the public headers."""
    found = [root / "README.md", *sorted((root / "docs").glob("*.md")), root / "docs/trbench.1"]
    include = root / "lib/include"
    found += sorted(p for p in include.rglob("*") if p.suffix in (".h", ".hpp"))
    return [p for p in found if p.is_file()]


def parse_all(root: Path, problems: list[str]) -> list[Document]:
    docs = []
    for path in documents(root):
        rel = path.relative_to(root).as_posix()
        if path.suffix == ".md":
            docs.append(parse_markdown(path, rel, problems))
        elif path.suffix == ".1":
            docs.append(parse_roff(path, rel, problems))
        else:
            docs.append(parse_header(path, rel, problems))
    return docs


# --- the figures' definitions -------------------------------------------------------------------


@dataclasses.dataclass
class Source:
    name: str
    run: str
    build: list[str]
    mask: list[str]


@dataclasses.dataclass
class Figure:
    name: str
    value: str
    source: str
    match: str | None
    count: str | None


def load_figures(path: Path, problems: list[str]) -> tuple[dict[str, Source], dict[str, Figure]]:
    try:
        data = tomllib.loads(path.read_text(encoding="utf-8"))
    except (OSError, tomllib.TOMLDecodeError) as e:
        problems.append(f"{path}: {e}")
        return {}, {}
    sources, figures = {}, {}
    for name, s in data.get("sources", {}).items():
        if not isinstance(s.get("run"), str):
            problems.append(f"{path}: source {name}: no run command")
            continue
        sources[name] = Source(name, s["run"], list(s.get("build", [])), list(s.get("mask", [])))
        for rx in sources[name].mask:
            try:
                re.compile(rx)
            except re.error as e:
                problems.append(f"{path}: source {name}: mask {rx!r}: {e}")
    for name, f in data.get("figures", {}).items():
        value, source = f.get("value"), f.get("source")
        match, count = f.get("match"), f.get("count")
        if not isinstance(value, str) or not re.fullmatch(r"-?\d+(\.\d+)?", value):
            problems.append(f"{path}: figure {name}: value must be a number in quotes")
            continue
        if source not in sources:
            problems.append(f"{path}: figure {name}: no source {source!r}")
            continue
        if (match is None) == (count is None):
            problems.append(f"{path}: figure {name}: give either match or count")
            continue
        try:
            rx = re.compile(match if match is not None else count)
        except re.error as e:
            problems.append(f"{path}: figure {name}: {e}")
            continue
        if match is not None and rx.groups != 1:
            problems.append(f"{path}: figure {name}: match needs exactly one group")
            continue
        figures[name] = Figure(name, value, source, match, count)
    return sources, figures


def plain(number: str) -> str:
    return number.replace(",", "")


def check_marks(docs: list[Document], sources: dict[str, Source], figures: dict[str, Figure],
                figures_path: Path, problems: list[str], mismatches: list[str]) -> int:
    """Each marker's number against its definition (a difference goes to mismatches), and the
    definitions no document uses. Returns the number of markers checked."""
    used: set[str] = set()
    checked = 0
    for doc in docs:
        for mark in doc.marks:
            if mark.number is None:
                continue
            fig = figures.get(mark.name)
            if fig is None:
                problems.append(f"{mark.where}: figure {mark.name}: defined nowhere (define it "
                                f"in {figures_path.name})")
                continue
            used.add(mark.name)
            checked += 1
            if plain(mark.number) != fig.value:
                mismatches.append(f"{mark.where}: figure {mark.name} is {mark.number} here, but "
                                f"{fig.value} in {figures_path.name}")
    for name in sorted(set(figures) - used):
        problems.append(f"{figures_path.name}: figure {name} is used by no document")
    recorded = {b.words[1] for d in docs for b in d.blocks
                if len(b.words) == 2 and b.words[0] == "recorded"}
    for name in sorted(set(sources) - {f.source for f in figures.values()} - recorded):
        problems.append(f"{figures_path.name}: source {name} is used by no figure and no block")
    for doc in docs:
        for b in doc.blocks:
            if b.words and b.words[0] == "recorded":
                if len(b.words) != 2 or b.words[1] not in sources:
                    problems.append(f"{b.where}: recorded SOURCE, a source of "
                                    f"{figures_path.name}")
    return checked


@dataclasses.dataclass
class Static:
    problems: list[str]  # the documents' form, markers and definitions
    mismatches: list[str]  # markers whose number is not the definition's value
    docs: list[Document]
    sources: dict[str, Source]
    figures: dict[str, Figure]
    checked: int  # markers checked


def static_check(root: Path, figures_path: Path) -> Static:
    """Everything that needs no run: the documents' blocks and markers, the definitions."""
    problems: list[str] = []
    mismatches: list[str] = []
    docs = parse_all(root, problems)
    sources, figures = load_figures(figures_path, problems)
    checked = check_marks(docs, sources, figures, figures_path, problems, mismatches)
    return Static(problems, mismatches, docs, sources, figures, checked)


def figure_value(fig: Figure, output: str) -> tuple[str | None, str]:
    """What a source's output gives for a figure, or None and why not."""
    lines = output.split("\n")
    if fig.count is not None:
        n = sum(1 for line in lines if re.search(fig.count, line))
        return (str(n), "") if n else (None, "no line matches its count")
    found = [m.group(1) for line in lines if (m := re.search(fig.match, line))]
    if len(found) != 1:
        return None, f"{len(found)} lines match its pattern, not one"
    return plain(found[0]), ""


def masked(text: str, masks: list[str]) -> list[str]:
    out = []
    for line in text.rstrip("\n").split("\n"):
        for rx in masks:
            line = re.sub(rx, "T", line)
        out.append(re.sub(r"[ \t]+", " ", line).strip())
    return out


def mask_output(mode: str, text: str) -> str:
    if mode == "":
        return text
    if mode == "trbench":
        out = []
        for line in text.split("\n"):
            line = re.sub(r"Completed in \([^)]*\) second", "Completed in (T) second", line)
            line = re.sub(r", \([^()]*\) per second !", ", (R) per second !", line)
            line = re.sub(r"0x0{16}([^0-9A-Fa-f]|$)", r"0xNULL\1", line)
            line = re.sub(r"0x[0-9A-Fa-f]{6,}", "0xADDR", line)
            out.append(line)
        return "\n".join(out)
    if mode == "numbers":
        out = []
        for line in text.split("\n"):
            line = re.sub(r"[0-9]+(\.[0-9]+)?", "N", line)
            out.append(re.sub(r"[ \t]+", " ", line).rstrip(" "))
        return "\n".join(out)
    raise ValueError(mode)


def diff(expected: str, actual: str, a: str, b: str) -> str:
    return "".join(difflib.unified_diff(expected.splitlines(True), actual.splitlines(True), a, b))


# --- running -------------------------------------------------------------------------------------


class Failure(Exception):
    pass


class Runner:
    """Runs the blocks of the documents in a copy of the tree, then the figures' sources."""

    SNIPPET_TYPES = {"FIFO": "LIST", "LIFO": "LIST", "SORTED": "LIST", "UNBALANCED": "TREE",
                     "BALANCED": "TREE"}

    def __init__(self, root: Path, work: Path, long_blocks: bool, say=print):
        self.root, self.work, self.long_blocks, self.say = root, work, long_blocks, say
        self.tree = work / "tree"
        self.home = work / "home"
        self.state = work / "state"
        self.cwd_file = work / "cwd"
        self.ran = self.compared = self.skipped = 0
        self.cases: list[str] = []
        self.calls: list[str] = []

    def copy_tree(self):
        self.tree.mkdir(parents=True)
        self.home.mkdir()
        tar = subprocess.Popen(["tar", "--exclude=./build*", "--exclude=./.git", "-cf", "-", "."],
                               cwd=self.root, stdout=subprocess.PIPE)
        subprocess.run(["tar", "-xf", "-"], cwd=self.tree, stdin=tar.stdout, check=True)
        tar.stdout.close()
        if tar.wait() != 0:
            raise Failure("could not copy the source tree")
        self.state.write_text("")
        self.cwd_file.write_text(str(self.tree) + "\n")

    def cwd(self) -> Path:
        return Path(self.cwd_file.read_text().strip())

    def env_cmd(self, cmd: str) -> list[str]:
        """A bash command run with the variables and in the directory the run blocks left."""
        return ["bash", "-c", f". {shlex.quote(str(self.state))}; "
                f"cd \"$(cat {shlex.quote(str(self.cwd_file))})\"; {cmd}"]

    def run_blocks(self, docs: list[Document]):
        last_out: str | None = None
        for doc in docs:
            for b in doc.blocks:
                last_out = self.block(b, last_out)
        if self.cases or self.calls:
            self.manager()
        if self.ran == 0:
            raise Failure("no checked block found")

    def block(self, b: Block, last_out: str | None) -> str | None:
        w = b.words
        kind = w[0] if w else ""
        if kind == "file":
            if len(w) != 2:
                raise Failure(f"{b.where}: file NAME")
            dest = self.cwd() / w[1]
            dest.parent.mkdir(parents=True, exist_ok=True)
            dest.write_text(b.text)
        elif kind in ("run", "long"):
            if kind == "long" and not self.long_blocks:
                self.say(f"-- {b.where}: a block of minutes, not run (TRELM_DOCS_LONG=1 runs it)")
                self.skipped += 1
                return "skipped"
            return self.run(b)
        elif kind == "output":
            if last_out is None:
                raise Failure(f"{b.where}: an output block with no run block before it")
            if last_out != "skipped":
                mode = w[1] if len(w) > 1 else ""
                if mode not in ("", "trbench", "numbers"):
                    raise Failure(f"{b.where}: unknown mask {mode}")
                want, got = mask_output(mode, b.text), mask_output(mode, last_out)
                if want != got:
                    raise Failure(f"{b.where}: the output differs (+ is what ran)\n"
                                  + diff(want, got, "document", "ran"))
                self.say(f"-- {b.where}: output as shown")
                self.compared += 1
        elif kind == "snippet":
            self.snippet(b)
        elif kind in ("text", "recorded"):
            pass  # recorded blocks are compared once the sources have run
        elif kind == "table-excerpt":
            if len(w) != 2:
                raise Failure(f"{b.where}: table-excerpt FILE")
            f = self.root / w[1]
            if not f.is_file():
                raise Failure(f"{b.where}: no file {w[1]}")
            lines = set(f.read_text(encoding="utf-8").split("\n"))
            for row in b.body:
                if row not in lines:
                    raise Failure(f"{b.where}: a row that is not in {w[1]}: {row}")
            self.say(f"-- {b.where}: rows of {w[1]}")
        elif kind == "rows":
            cmd = b.directive[len("rows "):]
            r = subprocess.run(self.env_cmd(cmd), stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True,
                               env={**os.environ, "HOME": str(self.home)})
            if r.returncode != 0:
                raise Failure(f"{b.where}: the command of the table failed: {cmd}\n{r.stdout}")
            if b.text != r.stdout:
                raise Failure(f"{b.where}: the table differs (+ is what the command printed)\n"
                              + diff(b.text, r.stdout, "document", "printed"))
            self.say(f"-- {b.where}: table as printed")
            self.compared += 1
        elif kind == "excerpt":
            if len(w) != 2:
                raise Failure(f"{b.where}: excerpt FILE")
            f = self.cwd() / w[1]
            if not f.is_file():
                f = self.tree / w[1]
            if not f.is_file():
                raise Failure(f"{b.where}: no file {w[1]}")
            want = [s.strip() for s in b.body if s.strip()]
            i = 0
            for s in f.read_text(encoding="utf-8").split("\n"):
                if i < len(want) and s.strip() == want[i]:
                    i += 1
            if not want or i != len(want):
                raise Failure(f"{b.where}: the block is not lines of {w[1]}, in order")
            self.say(f"-- {b.where}: lines of {w[1]}")
        elif kind == "decl":
            c = self.work / "decl.c"
            c.write_text("#include <trelm.h>\n" + b.text)
            self.compile(["cc", "-std=c11", "-Wall", "-Wextra", "-Wpedantic", "-Werror",
                          f"-I{self.root / 'lib/include'}", "-c", str(c), "-o",
                          str(self.work / "decl.o")],
                         f"{b.where}: the declarations do not compile after trelm.h")
            self.say(f"-- {b.where}: declarations as trelm.h has them")
        elif kind == "manager-case":
            self.cases.append(f'#line 1 "{b.where}"\n{b.text}')
        elif kind == "manager-call":
            self.calls.append(f'#line 1 "{b.where}"\n{b.text}')
        elif kind == "ci-run":
            ci = set((self.root / ".ci/run").read_text(encoding="utf-8").split("\n"))
            for cmd in b.body:
                cmd = re.sub(r"[ \t]+#.*$", "", cmd)
                if cmd and cmd not in ci:
                    raise Failure(f"{b.where}: .ci/run does not run: {cmd}")
            self.say(f"-- {b.where}: run by .ci/run itself")
        else:
            raise Failure(f"{b.where}: unknown check directive: {b.directive}")
        return last_out

    def run(self, b: Block) -> str:
        state, cwd_file = shlex.quote(str(self.state)), shlex.quote(str(self.cwd_file))
        new_state = shlex.quote(str(self.work / "state.new"))
        script = (f"set -e\n. {state}\ncd \"$(cat {cwd_file})\"\n{b.text}\n"
                  "{ for v in $(compgen -v | grep -E '^[a-z][a-z0-9_]*$'); do declare -p \"$v\"; "
                  f"done;\n  export -p; }} > {new_state} 2>/dev/null; pwd > {cwd_file}\n")
        (self.work / "script.sh").write_text(script)
        r = subprocess.run(["bash", str(self.work / "script.sh")], stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                           env={**os.environ, "HOME": str(self.home)})
        out = r.stdout.decode("utf-8", "replace")
        if r.returncode != 0:
            tail = "\n".join(out.split("\n")[-40:])
            raise Failure(f"{b.where}: the block failed:\n{b.text}--- it printed:\n{tail}")
        kept = [line for line in (self.work / "state.new").read_text().split("\n")
                if not re.match(r"^declare -[-a-zA-Z]*r", line)]
        self.state.write_text("\n".join(kept) + "\n")
        self.say(f"-- {b.where}: ran")
        self.ran += 1
        return out

    def compile(self, argv: list[str], why: str, pkg: bool = False):
        """Compiles with the environment the run blocks left (PKG_CONFIG_PATH to the prefix)."""
        cmd = " ".join(shlex.quote(a) for a in argv)
        if pkg:
            cmd += (" $(pkg-config --cflags --libs trelm) "
                    "-Wl,-rpath,\"$(pkg-config --variable=libdir trelm)\"")
        r = subprocess.run(["bash", "-c", f". {shlex.quote(str(self.state))}; {cmd}"],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if r.returncode != 0:
            raise Failure(f"{why}\n{r.stdout}")

    def snippet(self, b: Block):
        w = b.words
        if len(w) != 2 or w[1] not in self.SNIPPET_TYPES:
            raise Failure(f"{b.where}: snippet TYPE, one of {', '.join(self.SNIPPET_TYPES)}")
        d = self.work / "snippet"
        d.mkdir(exist_ok=True)
        (d / "snippet.inc").write_text(f'#line 1 "{b.where}"\n{b.text}')
        shutil.copy(HERE / "snippet_main.c", d / "snippet_main.c")
        kind = self.SNIPPET_TYPES[w[1]]
        self.compile(["cc", "-std=c99", "-Wall", "-Wextra", "-Wpedantic", "-Werror",
                      f"-DSNIPPET_TYPE=(TRD_INDEX_OPENED | TRD_INDEX_{kind} | TRD_INDEX_{w[1]})",
                      f"-I{d}", str(d / "snippet_main.c"), "-o", str(d / "snippet")],
                     f"{b.where}: the snippet does not build", pkg=True)
        r = subprocess.run([str(d / "snippet")], stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, text=True)
        if r.returncode != 0:
            raise Failure(f"{b.where}: the snippet failed\n{r.stdout}")
        self.say(f"-- {b.where}: snippet built and ran")
        self.ran += 1

    def manager(self):
        m = self.work / "manager"
        m.mkdir(exist_ok=True)
        cases = "".join(self.cases)
        # The commands no block answers: a comparison by each index's key, a counted release.
        if "case TRD_CMD_VALUE_COMP" not in cases:
            cases += ("    case TRD_CMD_VALUE_COMP: {\n"
                      "        const Entry *a = va_arg(args, const Entry *), "
                      "*b = va_arg(args, const Entry *);\n"
                      "        int c = index == 0 ? strcmp(a->Name, b->Name)\n"
                      "                           : (a->Number > b->Number) - "
                      "(a->Number < b->Number);\n"
                      "        return c == 0 ? TRD_COMP_EQUAL : c > 0 ? TRD_COMP_GREATER : "
                      "TRD_COMP_LOWER;\n    }\n")
        counted = "case TRD_CMD_VALUE_FREE" not in cases
        if counted:
            cases += ("    case TRD_CMD_VALUE_FREE:\n        free(va_arg(args, void *));\n"
                      "        --entries;\n        return TRD_STATUS_OK;\n")
        (m / "cases.inc").write_text(cases)
        calls = "".join(f"static void call_{i}(void)\n{{\n{c}}}\n"
                        for i, c in enumerate(self.calls, 1))
        calls += "static void run_calls(void)\n{\n" + "".join(
            f"    call_{i}();\n    if (root != NULL && root->Index_Tab[0].Node_Number == 0) "
            "fill();\n" for i in range(1, len(self.calls) + 1)) + "}\n"
        (m / "calls.inc").write_text(calls)
        shutil.copy(HERE / "manager_main.c", m / "manager_main.c")
        self.compile(["cc", "-std=c11", "-Wall", "-Wextra", "-Wpedantic", "-Werror",
                      f"-DENTRIES_COUNTED={int(counted)}", f"-I{m}", str(m / "manager_main.c"),
                      "-o", str(m / "manager")],
                     "the manager guide's cases and calls do not build as one program", pkg=True)
        r = subprocess.run([str(m / "manager")], stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, text=True)
        if r.returncode != 0:
            raise Failure(f"the manager made of the guide's {len(self.cases)} cases failed:\n"
                          f"{r.stdout}")
        self.say(f"-- the manager guide: {len(self.cases)} cases built into one manager, "
                 f"{len(self.calls)} calls run with it")
        self.ran += 1

    def run_sources(self, sources: dict[str, Source], used: set[str]) -> dict[str, str]:
        """Builds the targets the used sources name (release build of the copy) and runs each
        source once, all at the same time; returns what each printed."""
        targets = sorted({t for s in used for t in sources[s].build})
        jobs = str(min(os.cpu_count() or 2, 8))
        if targets:
            build = self.tree / "build/release"
            if not (build / "CMakeCache.txt").is_file():
                r = subprocess.run(["cmake", "--preset", "release"], cwd=self.tree,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
                if r.returncode != 0:
                    raise Failure(f"the figures' build does not configure\n{r.stdout[-3000:]}")
            r = subprocess.run(["cmake", "--build", str(build), "-j", jobs, "--target", *targets],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            if r.returncode != 0:
                raise Failure(f"the figures' programs do not build\n{r.stdout[-3000:]}")

        def one(name: str) -> tuple[str, str]:
            r = subprocess.run(["bash", "-c", sources[name].run], cwd=self.tree,
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, env={**os.environ, "HOME": str(self.home)})
            out = r.stdout.decode("utf-8", "replace")
            if r.returncode != 0:
                tail = "\n".join(out.split("\n")[-20:])
                raise Failure(f"the figures' source {name} failed: {sources[name].run}\n{tail}")
            return name, out

        with concurrent.futures.ThreadPoolExecutor(max_workers=len(used) or 1) as pool:
            return dict(pool.map(one, sorted(used)))


def compare_sources(docs: list[Document], sources: dict[str, Source], figures: dict[str, Figure],
                    outputs: dict[str, str], figures_path: Path,
                    problems: list[str]) -> dict[str, str]:
    """Each figure's value against what its source printed, each recorded block against its
    source's output. Returns the values the sources gave."""
    given = {}
    for fig in figures.values():
        actual, why = figure_value(fig, outputs[fig.source])
        where = [m.where for d in docs for m in d.marks if m.name == fig.name]
        if actual is None:
            problems.append(f"figure {fig.name} ({', '.join(where)}): `{sources[fig.source].run}`"
                            f" gives no value: {why}")
            continue
        given[fig.name] = actual
        if actual != fig.value:
            problems.append(f"figure {fig.name} is {fig.value} in {figures_path.name} and at "
                            f"{', '.join(where)}, but `{sources[fig.source].run}` gives {actual}")
    for doc in docs:
        for b in doc.blocks:
            if b.words[:1] == ["recorded"] and len(b.words) == 2 and b.words[1] in outputs:
                src = sources[b.words[1]]
                want, got = masked(b.text, src.mask), masked(outputs[src.name], src.mask)
                if want != got:
                    problems.append(
                        f"{b.where}: the recorded run differs from what `{src.run}` prints now, "
                        "times masked (+ is the run): record it again\n"
                        + diff("\n".join(want) + "\n", "\n".join(got) + "\n", "document", "run"))
    return given


# --- writing the values --------------------------------------------------------------------------


def written(value: str, as_written: str) -> str:
    """value in the style of the number it replaces (thousands separators kept)."""
    if "," not in as_written:
        return value
    whole, _, frac = value.partition(".")
    whole = f"{int(whole):,}"
    return whole + ("." + frac if frac else "")


def sync(docs: list[Document], figures: dict[str, Figure]) -> list[str]:
    """Writes each figure's value at every marker of it; returns the files changed."""
    changed = []
    for doc in docs:
        edits = [m for m in doc.marks if m.number is not None and m.name in figures
                 and plain(m.number) != figures[m.name].value]
        if not edits:
            continue
        lines = doc.path.read_text(encoding="utf-8").split("\n")
        for m in sorted(edits, key=lambda m: (m.line, -m.start)):
            line = lines[m.line - 1]
            lines[m.line - 1] = (line[:m.start] + written(figures[m.name].value, m.number)
                                 + line[m.end:])
        doc.path.write_text("\n".join(lines), encoding="utf-8")
        changed.append(doc.rel)
    return changed


def record(figures_path: Path, values: dict[str, str]) -> list[str]:
    """Sets the values of figures.toml to those given; returns the figures changed."""
    text = figures_path.read_text(encoding="utf-8")
    changed = []
    for name, value in values.items():
        rx = re.compile(r'^(' + re.escape(name) + r'\s*=\s*\{\s*value\s*=\s*")([^"]*)(")', re.M)
        m = rx.search(text)
        if m and m.group(2) != value:
            text = text[:m.start(2)] + value + text[m.end(2):]
            changed.append(f"{name}: {m.group(2)} -> {value}")
    figures_path.write_text(text, encoding="utf-8")
    return changed


# --- the command ---------------------------------------------------------------------------------


def main(argv: list[str] | None = None) -> int:
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--root", type=Path, default=HERE.parent.parent, help="the source tree")
    ap.add_argument("--figures", type=Path, default=None, help="the figures' definitions "
                    "(default: .ci/docs/figures.toml of the tree)")
    ap.add_argument("--static", action="store_true",
                    help="only the documents' form and their markers against the definitions")
    ap.add_argument("--sync", action="store_true",
                    help="write each figure's value of the definitions at every marker of it")
    ap.add_argument("--record", action="store_true",
                    help="run everything, set the definitions to what the sources print, sync")
    ap.add_argument("--long", action="store_true", default=os.environ.get("TRELM_DOCS_LONG")
                    == "1", help="also run the blocks of minutes")
    args = ap.parse_args(argv)
    root = args.root.resolve()
    figures_path = (args.figures or root / ".ci/docs/figures.toml").resolve()

    st = static_check(root, figures_path)
    if args.sync:
        for rel in sync(st.docs, st.figures):
            print(f"-- {rel}: figures written")
        st = static_check(root, figures_path)
    # --record sets the definitions from the sources and then the markers from them.
    problems = st.problems + ([] if args.record else st.mismatches)
    if problems:
        for p in problems:
            print(f"FAIL: {p}", file=sys.stderr)
        return 1
    docs, sources, figures = st.docs, st.sources, st.figures
    blocks = sum(len(d.blocks) for d in docs)
    print(f"-- {len(docs)} documents, {blocks} blocks, {st.checked} figure markers as defined")
    if args.static or args.sync:
        return 0

    with tempfile.TemporaryDirectory(prefix="trelm-docs.") as tmp:
        runner = Runner(root, Path(tmp), args.long)
        used = {f.source for f in figures.values()} | {
            b.words[1] for d in docs for b in d.blocks if b.words[:1] == ["recorded"]}
        try:
            runner.copy_tree()
            runner.run_blocks(docs)
            outputs = runner.run_sources(sources, used)
        except Failure as e:
            print(f"FAIL: {e}", file=sys.stderr)
            return 1
        problems = []
        given = compare_sources(docs, sources, figures, outputs, figures_path, problems)
        if args.record:
            for c in record(figures_path, given):
                print(f"-- recorded {c}")
            st = static_check(root, figures_path)
            for rel in sync(st.docs, st.figures):
                print(f"-- {rel}: figures written")
            problems = [p for p in problems if not p.startswith("figure ")]
        if problems:
            for p in problems:
                print(f"FAIL: {p}", file=sys.stderr)
            return 1
        recorded = sum(1 for d in docs for b in d.blocks if b.words[:1] == ["recorded"])
        print(f"== documentation: {runner.ran} blocks run, {runner.compared} outputs compared, "
              f"{recorded} recorded runs compared, {len(figures)} figures at {st.checked} places "
              f"checked against {len(used)} sources, {runner.skipped} long blocks not run")
    return 0


if __name__ == "__main__":
    sys.exit(main())
