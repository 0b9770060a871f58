#!/usr/bin/env bash
# Runs every command and example the documentation shows, and compares what they print with what
# the documentation says they print. README.md, docs/*.md and docs/trbench.1 mark their checked
# blocks with a comment on the line before the block (a fenced block in Markdown, an .nf/.fi
# block in the manual page, whose roff escapes are undone first):
#
#   <!-- check: file NAME -->        .\" check: file NAME     the block is saved as NAME
#   <!-- check: run -->              .\" check: run           the block is a bash script
#   <!-- check: output [MASK] -->    .\" check: output [MASK] what the last run block printed
#   <!-- check: snippet TYPE -->                              C statements, compiled and run
#   <!-- check: ci-run -->                                    a command .ci/run itself runs
#   <!-- check: long -->                                      a run block of minutes: run only
#                                                             with TRELM_DOCS_LONG=1
#
# Run blocks run one after the other in one working directory, a copy of the source tree, with
# HOME a fresh directory; each sees the variables (lower-case names and exported ones) and the
# directory the one before it left. Standard output and error are captured together. MASK is
# "trbench" (times, rates and addresses masked as tests/e2e/run_case.sh does) or "numbers" (every
# number becomes N and runs of blanks one blank, for tables of measured figures). A snippet is
# compiled inside a function of a small program (snippet_main.c below) that opens a structure of
# one index of TYPE (FIFO, LIFO, SORTED, UNBALANCED, BALANCED) over n = 2000 int keys, with the
# quick start's manager; it must build without warnings, leave a structure that passes
# TR_DataStruct_Check_C without a detected error, and exit with status 0.
# Nothing is written to the source tree or the system.
set -euo pipefail
src="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

need=()
command -v pkg-config >/dev/null || need+=(pkg-config)
command -v cc >/dev/null || need+=(gcc)
command -v make >/dev/null || need+=(make)
command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev) # the README's Debian package
command -v file >/dev/null || need+=(file)
if [ ${#need[@]} -gt 0 ]; then
  echo "-- installing: ${need[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${need[@]}"
fi

# A copy of the source tree without build output: the README's commands run inside it.
mkdir -p "$work/tree" "$work/home" "$work/blocks"
(cd "$src" && tar --exclude='./build*' --exclude=./.git -cf - .) | (cd "$work/tree" && tar -xf -)

# Extract the marked blocks of one file: blocks/NNN.body, with a line "NNN<TAB>directive<TAB>
# file:line" in blocks/list for each.
extract() { # <file> <md|roff>
  awk -v kind="$2" -v name="${1#"$src"/}" -v out="$work/blocks" '
    function unroff(s) {
      gsub(/\\f[BIPR]/, "", s); gsub(/\\-/, "-", s); gsub(/\\\(dq/, "\"", s)
      gsub(/\\~/, " ", s); gsub(/\\&/, "", s); gsub(/\\e/, "\\", s)
      return s
    }
    BEGIN { n = 0; want = ""; inblock = 0 }
    {
      if (!inblock) {
        d = ""
        if (kind == "md" && match($0, /^<!-- check: .* -->$/)) d = substr($0, 13, length($0) - 16)
        if (kind == "roff" && match($0, /^\.\\" check: /)) d = substr($0, 12)
        if (d != "") { want = d; line = NR; next }
        if (want != "" && ((kind == "md" && $0 ~ /^```/) || (kind == "roff" && $0 == ".nf"))) {
          n++; fname = name; gsub(/\//, "_", fname); file = sprintf("%s/%s.%03d", out, fname, n)
          printf "" > file
          printf "%s\t%s\t%s:%d\n", file, want, name, line >> (out "/list")
          inblock = 1; next
        }
        if (want != "" && $0 !~ /^[ \t]*$/ && $0 !~ /^\.(RS|PP|RE|IP)/) {
          print "check directive of " name ":" line " is not followed by a block" > "/dev/stderr"
          exit 1
        }
      } else {
        if ((kind == "md" && $0 ~ /^```/) || (kind == "roff" && $0 == ".fi")) {
          inblock = 0; want = ""; close(file); next
        }
        print (kind == "roff" ? unroff($0) : $0) >> file
      }
    }
    END { if (inblock) { print name ": unterminated block" > "/dev/stderr"; exit 1 } }
  ' "$1"
}
: > "$work/blocks/list"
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

: > "$work/state"
echo "$work/tree" > "$work/cwd"
last_out=""
ran=0 compared=0 skipped=0
while IFS=$'\t' read -r body directive where; do
  set -- $directive
  case "$1" in
    file)
      [ $# -eq 2 ] || fail "$where: file NAME"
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
[ "$ran" -gt 0 ] || fail "no checked block found"
echo "== documentation: $ran blocks run, $compared outputs compared, $skipped long blocks not run"
