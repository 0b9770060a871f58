#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# process_test.sh - trbench run as a process with its standard streams closed, redirected to a
# full device or to a pipe whose reader has gone, and with batch files that would lose lines or
# never end (the console's own file, the program's own output, a file that runs itself twice).
#
#   process_test.sh PROGRAM CASE
#
# Each CASE sets up its files in a scratch directory, runs PROGRAM there and checks the exit
# status and what reached the standard streams. Exit status 0 when the case holds.
set -u
if [ $# -ne 2 ]; then
  echo "usage: $0 PROGRAM CASE" >&2
  exit 2
fi
program=$1
case=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2

fail() {
  echo "FAIL $case: $*"
  for f in out err; do [ -f "$f" ] && { echo "--- $f:"; head -c 2000 "$f"; }; done
  exit 1
}

# The order of DS_Value_Add is a console question: were the batch file on descriptor 0, it would
# read the batch's next lines and the values would never be printed.
printf 'DS_Open\nIndex_List_Open 0-0\nDS_Value_Add 1-3\nDS_Value_Print\n' > values.trb

case $case in
stdin_closed)
  "$program" --batch_run values.trb > out 2> err <&-
  status=$?
  [ "$status" = 0 ] || fail "status $status, expected 0"
  grep -q 'Id=3' out || fail "the batch line DS_Value_Print was not run"
  ;;
batch_is_stdin)
  # A pipe: the batch lines would be eaten by the console questions.
  cat values.trb | "$program" --batch_run /dev/stdin > out 2> err
  status=$?
  [ "$status" = 0 ] || fail "status $status, expected 0"
  grep -qx 'Batch_Run: File (/dev/stdin) is the console input, not run!' out ||
    fail "no refusal of the console's own file"
  ! grep -q 'Starting execution' out || fail "the console's own file was run"
  ;;
stdout_closed)
  "$program" --batch_run values.trb 2> err >&-
  status=$?
  [ "$status" = 2 ] || fail "status $status, expected 2"
  grep -q "^trbench: Can't write the standard output" err || fail "no message on standard error"
  ;;
stdout_full)
  "$program" --batch_run values.trb > /dev/full 2> err
  status=$?
  [ "$status" = 2 ] || fail "status $status, expected 2"
  grep -q "^trbench: Can't write the standard output" err || fail "no message on standard error"
  ;;
interactive_full)
  "$program" < values.trb > /dev/full 2> err
  status=$?
  [ "$status" = 2 ] || fail "status $status, expected 2"
  grep -q "^trbench: Can't write the standard output" err || fail "no message on standard error"
  ;;
broken_pipe)
  # Far more output than a pipe holds, to a reader that leaves after a few bytes. The program is
  # started with SIGPIPE at its default action, whatever this shell inherited, as from a login
  # shell: it must not die of the signal (status 141) but see the failed write (EPIPE) and say so.
  # Both modes: a batch run, and the interactive mode with its menu and questions.
  printf 'DS_Open\nIndex_List_Open 0-0\nDS_Value_Add 1-50000 0\n' > many.trb
  for _ in 1 2 3 4 5 6 7 8; do printf 'DS_Value_Print\n' >> many.trb; done
  default_pipe=(env --default-signal=PIPE)
  "${default_pipe[@]}" true 2> /dev/null || default_pipe=(env)
  "${default_pipe[@]}" "$program" --batch_run many.trb 2> err | head -c 10 > /dev/null
  status=${PIPESTATUS[0]}
  [ "$status" = 2 ] || fail "batch run: status $status, expected 2"
  grep -qx "trbench: Can't write the standard output (Broken pipe)!" err ||
    fail "batch run: no message of the broken pipe on standard error"
  "${default_pipe[@]}" "$program" < many.trb 2> err | head -c 10 > /dev/null
  status=${PIPESTATUS[0]}
  [ "$status" = 2 ] || fail "interactive run: status $status, expected 2"
  grep -qx "trbench: Can't write the standard output (Broken pipe)!" err ||
    fail "interactive run: no message of the broken pipe on standard error"
  ;;
self_twice)
  # Without a bound on the total, 2^64 runs.
  printf 'Batch_Run self.trb\nBatch_Run self.trb\n' > self.trb
  timeout 60 "$program" --batch_run self.trb > out 2> err
  status=$?
  [ "$status" = 0 ] || fail "status $status, expected 0"
  runs=$(grep -c '^Batch_Run: Starting execution (self.trb)' out)
  [ "$runs" = 1000 ] || fail "$runs runs started, expected 1000"
  grep -q '^Batch_Run: Too many batch runs (1000), file (self.trb) not run!$' out ||
    fail "no message for the total bound"
  ;;
batch_is_stdout)
  # Appended to its own batch file, a run reads its output back ("DS_Open: Open
  # DataStructure..." chooses DS_Open) for as long as the file grows; the size limit and the
  # timeout only bound the failure.
  printf 'DS_Open\n' > self_out.trb
  (ulimit -f 2048; timeout 60 "$program" --batch_run self_out.trb >> self_out.trb 2> err)
  status=$?
  [ "$status" = 0 ] || fail "status $status, expected 0"
  grep -qx "Batch_Run: File (self_out.trb) is the program's output, not run!" self_out.trb ||
    fail "no refusal of the program's own output"
  ! grep -q 'Starting execution' self_out.trb || fail "the program's own output was run"
  ;;
batch_is_stdout_pipe)
  # Opened through /dev/stdout, a pipe would give back what the run writes into it.
  timeout 60 "$program" --batch_run /dev/stdout 2> err | cat > out
  status=${PIPESTATUS[0]}
  [ "$status" = 0 ] || fail "status $status, expected 0"
  grep -qx "Batch_Run: File (/dev/stdout) is the program's output, not run!" out ||
    fail "no refusal of the program's own output"
  ;;
*)
  echo "unknown case $case" >&2
  exit 2
  ;;
esac
exit 0
