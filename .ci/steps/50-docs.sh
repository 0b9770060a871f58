#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs every command and example the documentation shows, and compares what they print with what
# the documentation says they print, and every count it gives with what the programs print.
# README.md, docs/*.md and docs/trbench.1 mark their checked blocks with a comment on the line
# before the block (a fenced block or a table in Markdown, an .nf/.fi block or a .TS/.TE table in
# the manual page, whose roff escapes are undone first):
#
#   <!-- check: file NAME -->        .\" check: file NAME     the block is saved as NAME (a
#                                                             path: its directories are made)
#   <!-- check: run -->              .\" check: run           the block is a bash script
#   <!-- check: output [MASK] -->    .\" check: output [MASK] what the last run block printed
#   <!-- check: snippet TYPE -->                              C statements, compiled and run
#   <!-- check: ci-run -->                                    a command .ci/run itself runs
#   <!-- check: long -->                                      a run block of minutes: run only
#                                                             with TRELM_DOCS_LONG=1
#   <!-- check: excerpt FILE -->                              lines of FILE (a file a block saved,
#                                                             or one of the source tree), in order
#   <!-- check: decl -->                                      C declarations, compiled after
#                                                             trelm.h (so they must be its own)
#   <!-- check: manager-case -->                              a case of the manager guide's
#   <!-- check: manager-call -->                              manager, or a call made with it
#   <!-- check: text -->              .\" check: text          a format or a drawing, not code
#   <!-- check: table-excerpt FILE -->                        a Markdown table whose every row is
#                                                             a line of FILE (of the source tree)
#                                     .\" check: rows CMD     a table whose data rows, cells
#                                                             separated by tabs, are what the
#                                                             shell command CMD prints
#
# Every fenced block of the Markdown files, every .nf block and every table of the manual page
# carries one of these directives, and Markdown's indented code blocks, which cannot carry one,
# are refused, so no block escapes the check unnoticed.
#
# A count written in prose or in a table (rebuilds, comparisons, calls, cases, lines) carries a
# comment before its paragraph, <!-- figures: NAME=VALUE ... --> or .\" figures: NAME=VALUE ...;
# each NAME is defined at the end of this script by the program that prints it, and the step
# fails, naming the figure and its place, when VALUE is not what the program prints or not what
# the paragraph says.
#
# Run blocks run one after the other in one working directory, a copy of the source tree, with
# HOME a fresh directory; each sees the variables (lower-case names and exported ones) and the
# directory the one before it left. Standard output and error are captured together. MASK is
# "trbench" (times, rates and addresses masked as tests/e2e/run_case.sh does) or "numbers" (every
# number becomes N and runs of blanks one blank, for tables of measured figures). A snippet is
# compiled inside a function of a small program (snippet_main.c below) that opens a structure of
# one index of TYPE (FIFO, LIFO, SORTED, UNBALANCED, BALANCED) over n = 2000 int keys, with the
# manager of the README's first C program; it must build without warnings, leave a structure
# that passes TR_DataStruct_Check_C without a detected error, and exit with status 0.
# The manager-case blocks are the cases of one manager, Book_Manager over the phone book's Entry
# (a Name and a Number), with a comparison by name in index 0 and by number in index 1 and a
# release for the commands no block answers; the manager-call blocks run in turn in one program
# (the structure they open is filled with three entries through the blocks' value creation),
# which then sends every command the blocks answer and checks each answer (manager_main.c below).
# Nothing is written to the source tree or the system.
set -euo pipefail
src="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# shellcheck source=.ci/lib.sh
. "$src/.ci/lib.sh"
# The README's first programs, the Debian package and the reference manual of docs/building.md.
need_packages pkg-config:pkg-config cc:gcc c++:g++ cmake:cmake make:make \
  dpkg-shlibdeps:dpkg-dev file:file doxygen:doxygen

# A copy of the source tree without build output: the README's commands run inside it.
mkdir -p "$work/tree" "$work/home" "$work/blocks"
(cd "$src" && tar --exclude='./build*' --exclude=./.git -cf - .) | (cd "$work/tree" && tar -xf -)

# Extract the marked blocks of one file: blocks/<file>.NNN, with a line "<body><TAB>directive<TAB>
# file:line" in blocks/list for each. A block is a fenced block (Markdown), an .nf/.fi block or a
# .TS/.TE table (the manual page: its data rows, cells separated by tabs), or a Markdown table
# right after a directive. An unmarked fenced block, .nf block or table, and any indented code
# block of Markdown (which no directive can mark: fence it), fail the step. The figures comments
# go to figures/list: "name<TAB>value<TAB>text<TAB>file:line", the text being what follows the
# comment up to the end of its paragraph (a blank line in Markdown, the next paragraph, section,
# tag or block request in the manual page).
mkdir -p "$work/figures"
extract() { # <file> <md|roff>
  awk -v kind="$2" -v name="${1#"$src"/}" -v out="$work/blocks" -v figs="$work/figures" '
    function unroff(s) {
      gsub(/\\f[BIPR]/, "", s); gsub(/\\-/, "-", s); gsub(/\\\(dq/, "\"", s)
      gsub(/\\~/, " ", s); gsub(/\\&/, "", s); gsub(/\\e/, "\\", s)
      return s
    }
    function refuse(msg) { print name ":" NR ": " msg > "/dev/stderr"; failed = 1; exit 1 }
    function open_block() {
      n++; fname = name; gsub(/\//, "_", fname); file = sprintf("%s/%s.%03d", out, fname, n)
      printf "" > file
      printf "%s\t%s\t%s:%d\n", file, want, name, line >> (out "/list")
    }
    function end_figures() { if (figtext != "") close(figtext); figtext = "" }
    BEGIN { n = 0; nf = 0; want = ""; inblock = 0; prev_blank = 1; figtext = "" }
    # The figures comment: each NAME=VALUE is checked against the paragraph that follows it.
    (kind == "md" && $0 ~ /^<!-- figures: .* -->$/) || (kind == "roff" && $0 ~ /^\.\\" figures: /) {
      # Comments on consecutive lines share the paragraph that follows the last of them.
      if (figtext == "" || figlines > 0) {
        end_figures()
        nf++; fname = name; gsub(/\//, "_", fname); figtext = sprintf("%s/%s.%03d", figs, fname, nf)
        printf "" > figtext
        figlines = 0
      }
      text = kind == "md" ? substr($0, 15, length($0) - 18) : substr($0, 14)
      k = split(text, pairs, /[ \t]+/)
      for (i = 1; i <= k; i++) {
        if (pairs[i] == "") continue
        if (pairs[i] !~ /^[a-z0-9-]+=[0-9][0-9.]*$/) refuse("not NAME=NUMBER: " pairs[i])
        split(pairs[i], nv, "=")
        printf "%s\t%s\t%s\t%s:%d\n", nv[1], nv[2], figtext, name, NR >> (figs "/list")
      }
      next
    }
    {
      if (figtext != "" && !inblock) {
        if ((kind == "md" && $0 ~ /^[ \t]*$/) ||
            (kind == "roff" && $0 ~ /^\.(PP|LP|P|SH|SS|TP|IP|TS|TE|nf|RS|RE)([ \t]|$)/))
          end_figures()
        else {
          print (kind == "roff" ? unroff($0) : $0) >> figtext
          figlines++
        }
      }
    }
    inblock == 2 {  # a Markdown table after its directive: until the first line that is no row
      if ($0 ~ /^\|/) { print $0 >> file; next }
      inblock = 0; want = ""; close(file)
    }
    inblock == 3 {  # a roff table: its data rows, after the options and format lines
      if ($0 == ".TE") { inblock = 0; want = ""; close(file); next }
      if (!format_done) { if ($0 ~ /\.[ \t]*$/) format_done = 1; next }
      if ($0 == "_" || $0 == "=" || $0 ~ /^\./) next
      row = unroff($0); gsub(/\|/, "\t", row); print row >> file
      next
    }
    inblock == 1 {
      if ((kind == "md" && $0 ~ /^```/) || (kind == "roff" && $0 == ".fi")) {
        inblock = 0; want = ""; close(file); prev_blank = 0; next
      }
      print (kind == "roff" ? unroff($0) : $0) >> file
      next
    }
    {
      blank = $0 ~ /^[ \t]*$/
      d = ""
      if (kind == "md" && match($0, /^<!-- check: .* -->$/)) d = substr($0, 13, length($0) - 16)
      if (kind == "roff" && match($0, /^\.\\" check: /)) d = substr($0, 12)
      if (d != "") { want = d; line = NR; prev_blank = 0; next }
      if (kind == "md" && prev_blank && $0 ~ /^(    |\t)/ && !in_list)
        refuse("an indented code block: fence it and give it a check directive")
      fence = (kind == "md" && $0 ~ /^```/) || (kind == "roff" && $0 == ".nf")
      table = (kind == "md" && $0 ~ /^\|/ && want != "") || (kind == "roff" && $0 == ".TS")
      if (want != "" && (fence || table)) {
        open_block()
        inblock = fence ? 1 : kind == "md" ? 2 : 3
        format_done = 0
        if (inblock == 2) print $0 >> file
        prev_blank = 0; next
      }
      if (want == "" && fence) refuse("a block without a check directive")
      if (want == "" && kind == "roff" && $0 == ".TS") refuse("a table without a check directive")
      if (want != "" && !blank && $0 !~ /^\.(RS|PP|RE|IP)/)
        refuse("the check directive of line " line " is not followed by a block")
      # A list item and its indented continuation lines are no code block.
      if (kind == "md" && $0 ~ /^[ \t]*([-*+]|[0-9]+\.)[ \t]/) in_list = 1
      else if (kind == "md" && !blank && $0 !~ /^[ \t]/) in_list = 0
      prev_blank = blank
    }
    END {
      if (failed) exit 1
      if (inblock == 1 || inblock == 3) { print name ": unterminated block" > "/dev/stderr"; exit 1 }
      if (inblock == 2) close(file)
    }
  ' "$1"
}
: > "$work/blocks/list"
: > "$work/figures/list"
extract "$src/README.md" md
for f in "$src"/docs/*.md; do extract "$f" md; done
extract "$src/docs/trbench.1" roff

mask() { # <mode> <file>
  case "$1" in
    "") cat "$2" ;;
    trbench) sed -E -e 's/Completed in \([^)]*\) second/Completed in (T) second/' \
                    -e 's/, \([^()]*\) per second !/, (R) per second !/' \
                    -e 's/0x0{16}([^0-9A-Fa-f]|$)/0xNULL\1/g' -e 's/0x[0-9A-Fa-f]{6,}/0xADDR/g' "$2" ;;
    numbers) sed -E -e 's/[0-9]+(\.[0-9]+)?/N/g' -e 's/[[:blank:]]+/ /g' -e 's/ $//' "$2" ;;
    *) fail "unknown mask $1" ;;
  esac
}

cat > "$work/snippet_main.c" <<'EOF'
#include <trelm.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int Int_Manager(TR_Root *root, short index, TR_Node *node, int command, va_list args)
{
    (void)root;
    (void)node;
    if (command == TRD_CMD_VALUE_COMP) {
        int a = *(int *)va_arg(args, void *), b = *(int *)va_arg(args, void *);
        return a == b ? TRD_COMP_EQUAL : a > b ? TRD_COMP_GREATER : TRD_COMP_LOWER;
    }
    if (command == TRD_CMD_INDEX_GET) {
        short *index_out = va_arg(args, short *);
        int *command_out = va_arg(args, int *);
        *index_out = index;
        *command_out = va_arg(args, int);
    }
    return TRD_STATUS_OK;
}

static void snippet(TR_Root *root, int *keys, int n);

int main(void)
{
    int n = 2000, type = SNIPPET_TYPE;
    int *keys = malloc(sizeof *keys * (size_t)n);
    TR_Root *root = NULL;
    if (keys == NULL) return 1;
    for (int i = 0; i < n; ++i) keys[i] = i + 1;
    TR_Library_Open_I(1);
    if (TR_DataStruct_Open_C(&root, 1, &type, "Int_Manager", Int_Manager, NULL, NULL, NULL, NULL,
                             0, NULL) != TRD_STATUS_OK)
        return 1;
    snippet(root, keys, n);
    {
        /* What the snippet left must pass the library's own check. */
        int detected = 0, corrected = 0;
        FILE *report = fopen("/dev/null", "w");
        if (report == NULL || TR_DataStruct_Check_C(root, &detected, &corrected, report) !=
                                  TRD_STATUS_OK || detected != 0)
            return 1;
        fclose(report);
    }
    if (TR_DataStruct_Close_C(root) != TRD_STATUS_OK) return 1;
    free(keys);
    return 0;
}

static void snippet(TR_Root *root, int *keys, int n)
{
EOF

mkdir -p "$work/manager"
cat > "$work/manager/manager_main.c" <<'EOF'
#define _POSIX_C_SOURCE 200809L /* open_memstream */
#include <trelm.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The context of the manager guide's fragments: the phone book's entries and walk actions. */
typedef struct Entry {
    char Name[24];
    int Number;
} Entry;
enum { WALK_PRINT = 1, WALK_COUNT_RANGE = 2 };
static TR_Root *root = NULL;
static int types[2] = {TRD_INDEX_OPENED | TRD_INDEX_LIST | TRD_INDEX_SORTED,
                       TRD_INDEX_OPENED | TRD_INDEX_TREE | TRD_INDEX_BALANCED};
static int my_state = 0;
static long entries = 0; /* entries made and not yet freed */

static int Book_Manager(TR_Root *root, short index, TR_Node *node, int command, va_list args)
{
    (void)root;
    (void)index;
    (void)node;
    switch (command) {
#include "cases.inc"
    default:
        return TRD_STATUS_OK;
    }
}

/* Fills an opened, empty structure with three entries through the guide's TRD_CMD_VALUE_ALLOC. */
static void fill(void)
{
    static const char *const names[] = {"Ada", "Bea", "Cyd"};
    static const int numbers[] = {5550123, 5550150, 5550199};
    for (int i = 0; i < 3; ++i) {
        void *value = NULL;
        if (TR_Value_Alloc_I(root, &value, names[i], numbers[i]) != TRD_STATUS_OK ||
            value == NULL || strcmp(((Entry *)value)->Name, names[i]) != 0 ||
            ((Entry *)value)->Number != numbers[i]) {
            fprintf(stderr, "TRD_CMD_VALUE_ALLOC did not make the entry %s\n", names[i]);
            exit(1);
        }
        ++entries;
        if (TR_DataStruct_Value_Add_I(root, value) != TRD_STATUS_OK) exit(1);
    }
}

#include "calls.inc"

int main(void)
{
    TR_Library_Open_I(1);
    run_calls(); /* each call fragment in turn; the structure is filled once it is opened */
    if (root == NULL &&
        TR_DataStruct_Open_I(&root, 2, types, "Book_Manager", Book_Manager, NULL, NULL, NULL,
                             NULL, 0, &my_state) != TRD_STATUS_OK)
        return 1;
    if (root->Index_Tab[0].Node_Number == 0) fill();

    /* Every command the guide's fragments answer, sent by the entries that send it. */
    FILE *sink = fopen("/dev/null", "w");
    if (sink == NULL || TR_DataStruct_Info_Print_I(sink, root, 3, 0, 0) != TRD_STATUS_OK) {
        fprintf(stderr, "the information print (TRD_CMD_MANAGER_VERSION) failed\n");
        return 1;
    }
    Entry key = {"Bea", 0};
    void *found = NULL;
    if (TR_DataStruct_Value_Find_I(&found, root, &key) != TRD_STATUS_OK || found == NULL ||
        ((Entry *)found)->Number != 5550150) {
        fprintf(stderr, "the structure search (TRD_CMD_INDEX_GET) did not find Bea\n");
        return 1;
    }
    char *text = NULL;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    if (out == NULL || TR_Index_Value_Print_I(out, root, 1, 3, 99, 0, "  ") != TRD_STATUS_OK)
        return 1;
    fclose(out);
    if (strcmp(text, "  Ada\n  Bea\n  Cyd\n") != 0) {
        fprintf(stderr, "TRD_CMD_VALUE_PRINT printed:\n%s", text);
        return 1;
    }
    free(text);
    int count = 0;
    if (TR_Index_Traverse_I(root, 1, TRD_CMD_USER_TRAVERSE, WALK_COUNT_RANGE, 5550110, 5550160,
                            &count) != TRD_STATUS_OK || count != 2) {
        fprintf(stderr, "TRD_CMD_USER_TRAVERSE counted %d in the range, not 2\n", count);
        return 1;
    }
    int detected = 0, corrected = 0;
    if (TR_DataStruct_Check_I(root, &detected, &corrected, sink) != TRD_STATUS_OK ||
        detected != 0 || TR_DataStruct_Close_I(root) != TRD_STATUS_OK)
        return 1;
    fclose(sink);
    if (ENTRIES_COUNTED && entries != 0) {
        fprintf(stderr, "%ld entries not freed by TRD_CMD_VALUE_FREE\n", entries);
        return 1;
    }
    return 0;
}
EOF
: > "$work/manager/cases.inc"
: > "$work/manager/calls.body"
calls=0 cases=0

: > "$work/state"
echo "$work/tree" > "$work/cwd"
last_out=""
ran=0 compared=0 skipped=0
while IFS=$'\t' read -r body directive where; do
  set -f; set -- $directive; set +f # a directive is words, never file patterns
  case "$1" in
    file)
      [ $# -eq 2 ] || fail "$where: file NAME"
      mkdir -p "$(dirname "$(cat "$work/cwd")/$2")"
      cp "$body" "$(cat "$work/cwd")/$2"
      ;;
    run|long)
      if [ "$1" = long ] && [ "${TRELM_DOCS_LONG:-0}" != 1 ]; then
        echo "-- $where: a block of minutes, not run (TRELM_DOCS_LONG=1 runs it)"
        skipped=$((skipped + 1)); last_out=skipped; continue
      fi
      script="$work/script.sh"
      {
        echo "set -e"
        echo ". '$work/state'"
        echo "cd \"\$(cat '$work/cwd')\""
        cat "$body"
        echo
        echo "{ for v in \$(compgen -v | grep -E '^[a-z][a-z0-9_]*\$'); do declare -p \"\$v\"; done;"
        echo "  export -p; } > '$work/state.new' 2>/dev/null; pwd > '$work/cwd'"
      } > "$script"
      last_out="$body.out"
      if ! (env HOME="$work/home" bash "$script" < /dev/null) > "$last_out" 2>&1; then
        cat "$body" >&2; echo "--- it printed:" >&2; tail -n 40 "$last_out" >&2
        fail "$where: the block above failed"
      fi
      grep -v -E '^declare -[-a-zA-Z]*r' "$work/state.new" > "$work/state" || true
      echo "-- $where: ran"
      ran=$((ran + 1))
      ;;
    output)
      [ -n "$last_out" ] || fail "$where: an output block with no run block before it"
      [ "$last_out" = skipped ] && continue
      mask "${2:-}" "$body" > "$work/expected"
      mask "${2:-}" "$last_out" > "$work/actual"
      diff -u "$work/expected" "$work/actual" || fail "$where: the output differs (+ is what ran)"
      echo "-- $where: output as shown"
      compared=$((compared + 1))
      ;;
    snippet)
      [ $# -eq 2 ] || fail "$where: snippet TYPE"
      case "$2" in
        FIFO | LIFO | SORTED) type="TRD_INDEX_OPENED | TRD_INDEX_LIST | TRD_INDEX_$2" ;;
        UNBALANCED | BALANCED) type="TRD_INDEX_OPENED | TRD_INDEX_TREE | TRD_INDEX_$2" ;;
        *) fail "$where: unknown index type $2" ;;
      esac
      { cat "$work/snippet_main.c" "$body"; echo "}"; } > "$work/snippet.c"
      # Built with the environment the run blocks left (PKG_CONFIG_PATH to the installed prefix).
      (
        # shellcheck disable=SC1091
        . "$work/state"
        cc -std=c99 -Wall -Wextra -Wpedantic -Werror -DSNIPPET_TYPE="($type)" "$work/snippet.c" \
           -o "$work/snippet" $(pkg-config --cflags --libs trelm) \
           -Wl,-rpath,"$(pkg-config --variable=libdir trelm)"
      ) || fail "$where: the snippet does not build"
      "$work/snippet" > "$work/snippet.out" 2>&1 || { cat "$work/snippet.out" >&2; fail "$where: the snippet failed"; }
      echo "-- $where: snippet built and ran"
      ran=$((ran + 1))
      ;;
    text) ;;
    table-excerpt)
      [ $# -eq 2 ] || fail "$where: table-excerpt FILE"
      [ -f "$src/$2" ] || fail "$where: no file $2"
      while IFS= read -r row; do
        grep -qxF -- "$row" "$src/$2" || fail "$where: a row that is not in $2: $row"
      done < "$body"
      echo "-- $where: rows of $2"
      ;;
    rows)
      # The rows of a table of the manual page, cells separated by tabs, are what the command
      # prints (run like a run block, in the same directory and environment).
      cmd="${directive#rows }"
      # shellcheck disable=SC1091
      ( . "$work/state"; cd "$(cat "$work/cwd")"; bash -c "$cmd" ) > "$work/rows.out" 2>&1 \
        || { cat "$work/rows.out" >&2; fail "$where: the command of the table failed: $cmd"; }
      diff -u "$body" "$work/rows.out" || fail "$where: the table differs (+ is what the command printed)"
      echo "-- $where: table as printed"
      compared=$((compared + 1))
      ;;
    excerpt)
      [ $# -eq 2 ] || fail "$where: excerpt FILE"
      from="$(cat "$work/cwd")/$2"
      [ -f "$from" ] || from="$work/tree/$2"
      [ -f "$from" ] || fail "$where: no file $2"
      awk 'function strip(s) { gsub(/^[ \t]+|[ \t]+$/, "", s); return s }
           NR == FNR { if (strip($0) != "") want[++n] = strip($0); next }
           i < n && strip($0) == want[i + 1] { i++ }
           END { exit !(n > 0 && i == n) }' "$body" "$from" \
        || fail "$where: the block is not lines of $2, in order"
      echo "-- $where: lines of $2"
      ;;
    decl)
      { echo '#include <trelm.h>'; cat "$body"; } > "$work/decl.c"
      cc -std=c11 -Wall -Wextra -Wpedantic -Werror -I"$src/lib/include" -c "$work/decl.c" \
         -o "$work/decl.o" || fail "$where: the declarations do not compile after trelm.h"
      echo "-- $where: declarations as trelm.h has them"
      ;;
    manager-case)
      { echo "#line 1 \"$where\""; cat "$body"; } >> "$work/manager/cases.inc"
      cases=$((cases + 1))
      ;;
    manager-call)
      calls=$((calls + 1))
      { echo "static void call_$calls(void)"; echo "{"; echo "#line 1 \"$where\""; cat "$body"
        echo "}"; } >> "$work/manager/calls.body"
      ;;
    ci-run)
      while IFS= read -r cmd; do
        cmd="$(sed -E 's/[[:blank:]]+#.*$//' <<< "$cmd")"
        [ -z "$cmd" ] && continue
        grep -qxF "$cmd" "$src/.ci/run" || fail "$where: .ci/run does not run: $cmd"
      done < "$body"
      echo "-- $where: run by .ci/run itself"
      ;;
    *) fail "$where: unknown check directive: $directive" ;;
  esac
done < "$work/blocks/list"
if [ $((cases + calls)) -gt 0 ]; then
  m="$work/manager"
  # The commands no block answers: a comparison by each index's key, and a counted release.
  grep -q 'case TRD_CMD_VALUE_COMP' "$m/cases.inc" || cat >> "$m/cases.inc" <<'EOF'
    case TRD_CMD_VALUE_COMP: {
        const Entry *a = va_arg(args, const Entry *), *b = va_arg(args, const Entry *);
        int c = index == 0 ? strcmp(a->Name, b->Name)
                           : (a->Number > b->Number) - (a->Number < b->Number);
        return c == 0 ? TRD_COMP_EQUAL : c > 0 ? TRD_COMP_GREATER : TRD_COMP_LOWER;
    }
EOF
  counted=1
  if grep -q 'case TRD_CMD_VALUE_FREE' "$m/cases.inc"; then
    counted=0
  else
    cat >> "$m/cases.inc" <<'EOF'
    case TRD_CMD_VALUE_FREE:
        free(va_arg(args, void *));
        --entries;
        return TRD_STATUS_OK;
EOF
  fi
  {
    cat "$m/calls.body"
    echo "static void run_calls(void)"
    echo "{"
    for i in $(seq 1 "$calls"); do
      echo "    call_$i();"
      echo "    if (root != NULL && root->Index_Tab[0].Node_Number == 0) fill();"
    done
    echo "}"
  } > "$m/calls.inc"
  (
    # shellcheck disable=SC1091
    . "$work/state"
    cc -std=c11 -Wall -Wextra -Wpedantic -Werror -DENTRIES_COUNTED="$counted" -I"$m" \
       "$m/manager_main.c" -o "$m/manager" $(pkg-config --cflags --libs trelm) \
       -Wl,-rpath,"$(pkg-config --variable=libdir trelm)"
  ) || fail "the manager guide's cases and calls do not build as one program"
  "$m/manager" > "$m/manager.out" 2>&1 || { cat "$m/manager.out" >&2
    fail "the manager made of the guide's $cases cases failed (above)"; }
  echo "-- the manager guide: $cases cases built into one manager, $calls calls run with it"
  ran=$((ran + 1))
fi
[ "$ran" -gt 0 ] || fail "no checked block found"

# --- the figures ------------------------------------------------------------------------------
# Every count the documents give in their prose and tables (rebuilds, comparisons, calls, cases,
# lines) carries a "figures: NAME=VALUE ..." comment before its paragraph. Each NAME is defined
# below by the program that prints it and the sed -E expression that takes it from the output;
# the step runs those programs in the copy of the tree (release build, the targets named) and
# fails, naming the figure and where it is written, when a value differs from what the program
# prints or does not appear in its paragraph. Times and ratios are no figures: they come from
# the recorded runs of docs/performance.md and are stated there only.
cat > "$work/figure_sources" <<'EOF_SOURCES'
bad_calls	bad_calls_test	build/release/tests/reliability/bad_calls_test
alloc_failure	alloc_failure_test	build/release/tests/reliability/alloc_failure_test
manager_failure	manager_failure_test	build/release/tests/reliability/manager_failure_test
damage	damage_campaign_test	build/release/tests/reliability/damage_campaign_test
kinds_table	trelm_kinds	build/release/bench/trelm_kinds table 10000
kinds_pitfalls	trelm_kinds	build/release/bench/trelm_kinds pitfalls 100000
kinds_asc_3	trelm_kinds	build/release/bench/trelm_kinds ascending 1000
kinds_asc_4	trelm_kinds	build/release/bench/trelm_kinds ascending 10000
kinds_asc_5	trelm_kinds	build/release/bench/trelm_kinds ascending 100000
kinds_asc_6	trelm_kinds	build/release/bench/trelm_kinds ascending 1000000
demo	trbench	cd bench && ../build/release/util/trbench --batch_run demo.trb
employees	-	build-example/employees
corpus	-	find tests/fuzz/corpus -type f | wc -l
process_cases	-	sed -n '/^foreach(case /,/)$/p' tests/e2e/CMakeLists.txt | sed 's/^foreach(case //; s/)$//' | wc -w
trb_files	-	ls bench/*.trb | wc -l
menu	trbench	printf 'Quit\n' | build/release/util/trbench
EOF_SOURCES
cat > "$work/figure_defs" <<'EOF_DEFS'
bad-calls	bad_calls	s/^\[figures\] bad calls: ([0-9]+),.*/\1/p
entries-testing	bad_calls	s/^\[figures\] bad calls: [0-9]+, over the ([0-9]+) checked .*/\1/p
checked-entries	bad_calls	s/^\[figures\] bad calls: .*\(([0-9]+) checked entries in all\)/\1/p
alloc-runs	alloc_failure	s/^\[figures\] allocator refused once with -1: ([0-9]+) runs.*/\1/p
heap-runs	alloc_failure	s/^\[figures\] heap refused once: ([0-9]+) runs.*/\1/p
manager-runs	manager_failure	s/^\[figures\] manager answered 0 once: ([0-9]+) runs.*/\1/p
manager-cmp-runs	manager_failure	s/^\[figures\] manager answered 0 once: .*\(([0-9]+) of them from a comparison\)/\1/p
damage-cases	damage	s/^\[figures\] damage campaign: ([0-9]+) cases repaired exactly.*/\1/p
damage-classes	damage	/^\[figures\]   (list|tree) /p
asc-rebuilds-3	kinds_asc_3	s/^ascending into BALANCED: .*\(([0-9]+) rebuilds\)/\1/p
asc-rebuilds-4	kinds_asc_4	s/^ascending into BALANCED: .*\(([0-9]+) rebuilds\)/\1/p
asc-rebuilds-5	kinds_asc_5	s/^ascending into BALANCED: .*\(([0-9]+) rebuilds\)/\1/p
asc-rebuilds-6	kinds_asc_6	s/^ascending into BALANCED: .*\(([0-9]+) rebuilds\)/\1/p
pit-find-cmp	kinds_pitfalls	s/^BALANCED, 100000 random values: .*\(([0-9.]+) cmp\)/\1/p
pit-removed-cmp	kinds_pitfalls	s/^  after removing 90 %: .*\(([0-9.]+) cmp\)/\1/p
pit-reorg-cmp	kinds_pitfalls	s/^  after TR_Index_Reorg_I: .*\(([0-9.]+) cmp\)/\1/p
pit-equal-cmp	kinds_pitfalls	s/^10000 equal keys, remove each: .*\(([0-9]+) cmp\).*/\1/p
pit-equal-find-cmp	kinds_pitfalls	s/^10000 equal keys, find then remove: .*\(([0-9]+) cmp\).*/\1/p
demo-lines	demo	$=
employees-rebuilds	employees	s/^  index 1: balanced, .* ([0-9]+) rebuilds$/\1/p
employees-loaded	employees	s/^loaded ([0-9]+) employees$/\1/p
corpus-files	corpus	s/^ *([0-9]+)$/\1/p
process-cases	process_cases	s/^ *([0-9]+)$/\1/p
trb-files	trb_files	s/^ *([0-9]+)$/\1/p
commands	menu	/^	[-*] \( *[0-9]+\) \[/p
EOF_DEFS
figures_checked=0
if [ -s "$work/figures/list" ]; then
  mkdir -p "$work/sources"
  # The sources the documents use, each run once.
  cut -f1 "$work/figures/list" | sort -u | while read -r fig; do
    awk -F'\t' -v f="$fig" '$1 == f { print $2; found = 1 } END { exit !found }' \
      "$work/figure_defs" || { echo "FAIL: figure $fig: no such figure (define it in $0)" >&2; exit 1; }
  done | sort -u > "$work/sources/used" || exit 1
  targets="$(awk -F'\t' 'NR == FNR { used[$1]; next } ($1 in used) && $2 != "-" { print $2 }' \
    "$work/sources/used" "$work/figure_sources" | sort -u | tr '\n' ' ')"
  (
    cd "$work/tree"
    [ -f build/release/CMakeCache.txt ] || cmake --preset release > "$work/sources/configure.log"
    if [ -n "$targets" ]; then
      # shellcheck disable=SC2086
      cmake --build build/release -j "$(nproc 2>/dev/null || echo 2)" --target $targets \
        > "$work/sources/build.log" 2>&1 || { tail -30 "$work/sources/build.log"; exit 1; }
    fi
  ) || fail "the figures' programs do not build"
  pids=()
  while IFS=$'\t' read -r sname _ cmd; do
    grep -qxF "$sname" "$work/sources/used" || continue
    (cd "$work/tree" && bash -c "$cmd") > "$work/sources/$sname.out" 2>&1 < /dev/null &
    pids+=("$!:$sname")
  done < "$work/figure_sources"
  for p in "${pids[@]}"; do
    wait "${p%%:*}" || { tail -20 "$work/sources/${p#*:}.out" >&2; fail "the figures' source ${p#*:} failed"; }
  done
  while IFS=$'\t' read -r fig value text where; do
    IFS=$'\t' read -r _ sname expr < <(awk -F'\t' -v f="$fig" '$1 == f' "$work/figure_defs")
    cmd="$(awk -F'\t' -v s="$sname" '$1 == s { print $3 }' "$work/figure_sources")"
    # What the expression prints: the figure when it is one number, else the count of its lines.
    matched="$(sed -E -n "$expr" "$work/sources/$sname.out")"
    lines="$(printf '%s' "$matched" | grep -c '' || true)"
    if [ "$lines" -eq 1 ] && [[ "$matched" =~ ^[0-9]+(\.[0-9]+)?$ ]]; then
      actual="$matched"
    else
      actual="$lines"
    fi
    [ "$actual" != 0 ] || fail "$where: figure $fig: \`$cmd\` printed nothing it is taken from"
    [ "$value" = "$actual" ] ||
      fail "$where: figure $fig is $value in the document, but \`$cmd\` gives $actual"
    # The value must be the one written in the paragraph (thousands separators allowed).
    esc="${value//./\\.}"
    sed -E ':a; s/([0-9]),([0-9]{3})([^0-9]|$)/\1\2\3/; ta' "$text" |
      grep -qP "(?<![0-9.])$esc(?![0-9]|\.[0-9])" ||
      fail "$where: figure $fig=$value is not written in the paragraph after the comment"
    figures_checked=$((figures_checked + 1))
  done < "$work/figures/list"
  echo "-- $figures_checked figures, each as the programs print it"
fi
echo "== documentation: $ran blocks run, $compared outputs compared, $figures_checked figures checked, $skipped long blocks not run"
