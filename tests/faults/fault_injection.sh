#!/usr/bin/env bash
# Runs the built program with its system calls disturbed through LD_PRELOAD (the
# library inject.cpp beside this script): interrupted and short reads and writes
# change nothing; a failing read, write or close stops the run with the right
# message and status, never writes on after a failure, and never hangs.
#   fault_injection.sh PROGRAM LIBRARY
set -u
program=$1
library=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
passed=0 failed=0
pass() { passed=$((passed + 1)); }
fail() { echo "FAIL $case: $*"; failed=$((failed + 1)); }
# A sanitizer runtime wants to come first; the library only passes calls on to it.
export ASAN_OPTIONS=${ASAN_OPTIONS:-}:verify_asan_link_order=0

# A document of about 1 MB: every kind of line, CR LF line ends in part, a
# line longer than a read block, so that reads and writes cut it everywhere.
awk 'BEGIN {
    for (i = 0; i < 4000; i++) {
        printf "%d Heading \"%d\" with `bold` and 50%% off\n", i % 6, i
        printf " Text with \"quotes\", {braces}, a\\b, x^2 and ~ at %d.\r\n", i
        printf "  verbatim $line$ %d\n  and another\n", i
        if (i % 50 == 0) { printf "@\n# a & b & c \\\\\n dropped\n@\n" }
        if (i % 400 == 0) { printf "x unknown code\n# outside\n" }
        printf "%% comment\n\n"
    }
    printf " "; for (j = 0; j < 9000; j++) printf "long \"line\" "; printf "\n"
    printf " the end without a newline \""
}' > doc.txt
"$program" doc.txt full.tex 2> full.err; full_status=$?
[ "$full_status" = 0 ] || { echo "the undisturbed run failed ($full_status)"; exit 1; }

# disturbed ENV... -- ARGS...: runs the program under the library with these settings;
# standard input from doc.txt through a pipe, standard output through a pipe.
run_pipes() { cat doc.txt | env LD_PRELOAD="$library" "$@" "$program" 2> got.err | cat > got.tex
              status=${PIPESTATUS[1]}; }
run_files() { env LD_PRELOAD="$library" "$@" "$program" doc.txt got.tex 2> got.err; status=$?; }
same_as_undisturbed() {
    if [ "$status" != 0 ]; then fail "status $status"; return; fi
    cmp -s got.tex full.tex || { fail "the output differs"; return; }
    cmp -s got.err full.err || { fail "the messages differ"; return; }
    pass
}
# The document read from a pipe gives the same output.
cat doc.txt | "$program" > pipe.tex 2> /dev/null
cmp -s pipe.tex full.tex || { echo "standard input gives other bytes than the file"; exit 1; }

for settings in "FAULT_EINTR=1" "FAULT_SHORT=12345" "FAULT_SHORT=99" "FAULT_EINTR=1 FAULT_SHORT=7"; do
    # shellcheck disable=SC2086  # the settings are words
    case="pipes, $settings"; run_pipes $settings; same_as_undisturbed
    # shellcheck disable=SC2086
    case="files, $settings"; run_files $settings; same_as_undisturbed
done

# Every read and write moving one byte is slow progress, not failure: outputs
# around the block size, and a beginning of the document, in files and pipes.
head -c 30000 doc.txt > part.txt
for size in 511 512 513 1023 1024 1025 part; do
    if [ "$size" = part ]; then cp part.txt one.txt
    else printf ' %s\n' "$(head -c $((size - 40)) /dev/zero | tr '\0' a)" > one.txt; fi
    "$program" one.txt want.tex 2> want.err
    case="one byte a call, $size, file to file"
    LD_PRELOAD="$library" FAULT_ONE_BYTE=1 "$program" one.txt got.tex 2> got.err; status=$?
    [ "$status" = 0 ] && cmp -s got.tex want.tex && cmp -s got.err want.err && pass || fail "status $status"
    case="one byte a call, $size, pipes"
    cat one.txt | LD_PRELOAD="$library" FAULT_ONE_BYTE=1 "$program" 2> got.err | cat > got.tex
    status=${PIPESTATUS[1]}
    [ "$status" = 0 ] && cmp -s got.tex want.tex && cmp -s got.err want.err && pass || fail "status $status"
done

# The last line of the messages, without its CR LF.
last_message() { tail -n 1 got.err | tr -d '\r\n'; }
is_beginning() { cmp -s got.tex <(head -c "$(stat -c %s got.tex)" full.tex); }

# How many reads an undisturbed run makes of the file.
exec 9> calls.log
FAULT_LOG_FD=9 LD_PRELOAD="$library" "$program" doc.txt got.tex 2> /dev/null
exec 9>&-
case="the undisturbed run"; reads=$(grep -c "^read " calls.log)
[ "$reads" -ge 10 ] || fail "only $reads reads: the document spans too few read blocks"
writes=$(grep -cE '^write [^2] ' calls.log)
for ((k = 1; k <= reads; k++)); do
    case="the read number $k fails"
    timeout 60 env LD_PRELOAD="$library" FAULT_READ_FAIL=$k "$program" doc.txt got.tex 2> got.err
    status=$?
    if [ "$k" = "$reads" ] && [ "$status" = 0 ]; then
        # The last read is the one that finds the end; a failing one is still an error.
        fail "a failure at the end of the input went unreported"
    elif [ "$status" != 1 ]; then fail "status $status"
    elif [ "$(last_message)" != "$program: Error reading doc.txt" ]; then fail "last message: $(last_message)"
    elif ! is_beginning; then fail "the output is no beginning of the whole output"
    elif [ "$(tail -c 16 got.tex)" = $'\\end{document}\r\n' ]; then fail "the closing line was written"
    else pass; fi
done
# Through pipes too, once in the middle.
case="a read fails, pipes"
cat doc.txt | env LD_PRELOAD="$library" FAULT_READ_FAIL=5 "$program" 2> got.err > got.tex; status=$?
[ "$status" = 1 ] && [ "$(last_message)" = "$program: Error reading standard input" ] && is_beginning \
    && pass || fail "status $status, $(last_message)"

# write_fails SETTINGS...: the output's write number K fails, in a file and in a pipe.
for k in 1 2 3 100 $((writes / 2)) "$writes"; do
    for errno_name in EIO ENOSPC; do
        case="write number $k to the output fails with $errno_name"
        exec 9> calls.log
        timeout 60 env LD_PRELOAD="$library" FAULT_LOG_FD=9 FAULT_WRITE_FAIL="$k" \
            FAULT_WRITE_ERRNO=$errno_name "$program" doc.txt got.tex 2> got.err
        status=$?
        exec 9>&-
        out_fd=$(grep -E '^write [^2] ' calls.log | head -n 1 | cut -d' ' -f2)
        after=$(grep -E "^write $out_fd " calls.log | sed -n "$((k + 1)),\$p" | wc -l)
        if [ "$status" = 124 ]; then fail "it hung"
        elif [ "$status" != 1 ]; then fail "status $status"
        elif [ "$(last_message)" != "$program: Error writing got.tex" ]; then fail "last message: $(last_message)"
        elif [ "$after" != 0 ]; then fail "$after writes after the failed one"
        elif [ "$(stat -c %s got.tex)" != $(((k - 1) * 512)) ]; then fail "$(stat -c %s got.tex) bytes written"
        else pass; fi

        case="write number $k to standard output fails with $errno_name"
        timeout 60 env LD_PRELOAD="$library" FAULT_WRITE_FAIL="$k" FAULT_WRITE_ERRNO=$errno_name \
            "$program" doc.txt 2> got.err | cat > got.tex
        status=${PIPESTATUS[0]}
        if [ "$status" != 1 ]; then fail "status $status"
        elif [ "$(last_message)" != "$program: Error writing standard output" ]; then fail "last message: $(last_message)"
        elif [ "$(stat -c %s got.tex)" != $(((k - 1) * 512)) ]; then fail "$(stat -c %s got.tex) bytes written"
        else pass; fi
    done
done

case="closing the output file fails"
LD_PRELOAD="$library" FAULT_CLOSE_FAIL=1 "$program" doc.txt got.tex 2> got.err; status=$?
[ "$status" = 1 ] && [ "$(last_message)" = "$program: Error writing got.tex" ] && cmp -s got.tex full.tex \
    && pass || fail "status $status, $(last_message)"

echo "fault injection: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
