#!/usr/bin/env bash
# The command line and the run as a user meets them: argument counts, every open
# failure, read and write failures, exit statuses. Runs the built program.
#   command_line.sh PROGRAM
# LINETEX_EMULATOR, when set, is put before PROGRAM (Wine, or qemu-user for another
# processor). LINETEX_TARGET=windows says the program is a Windows one: cases
# Windows has no form of are then reported as skipped.
set -u
program=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
cd "$work" || exit 1
passed=0 failed=0 skipped=0
run() { ${LINETEX_EMULATOR:-} "$program" "$@"; }
windows=
[ "${LINETEX_TARGET:-}" = windows ] && windows=1
# The name the program gets in its zeroth word: the path as typed, or under Wine
# the Windows form of it.
name=$program
[ -n "$windows" ] && name=$(winepath -w "$program" 2> /dev/null)

CRLF=$'\r\n'
FRAME="\\input{titlepag.tex}${CRLF}\\end{document}${CRLF}"
printf ' Hello "world"\n' > in.txt
HELLO="\\input{titlepag.tex}${CRLF}Hello \`\`world''${CRLF}\\end{document}${CRLF}"

pass() { passed=$((passed + 1)); }
fail() { echo "FAIL $case: $*"; failed=$((failed + 1)); }
# For a case of several checks: begin_checks, the checks, then end_checks passes
# the case when none of them failed.
begin_checks() { failed_before=$failed; }
end_checks() { [ "$failed" -eq "$failed_before" ] && pass; }
skip() { echo "SKIP $case: $*"; skipped=$((skipped + 1)); }

# expect STATUS STDOUT STDERR: compares what the last `got` captured.
expect() {
    if [ "$status" != "$1" ]; then fail "status $status, wanted $1"; return; fi
    if [ "$out" != "$2" ]; then fail "standard output: $(printf %s "$out" | od -c | head -5)"; return; fi
    if [ "$err" != "$3" ]; then fail "standard error: $(printf %s "$err" | od -c | head -5)"; return; fi
    pass
}
# Takes what the last run wrote to standard error, trailing newlines included.
read_stderr() { err=$(cat stderr.bin; echo .); err=${err%.}; }
# got ARGS...: runs the program with standard input from $stdin.
got() {
    run "$@" < "${stdin:-/dev/null}" > stdout.bin 2> stderr.bin
    status=$?
    out=$(cat stdout.bin; echo .); out=${out%.}
    read_stderr
}

case="no arguments: standard input to standard output"
stdin=in.txt got; expect 0 "$HELLO" ""

case="empty input gives the frame alone"
stdin=/dev/null got; expect 0 "$FRAME" ""

case="one argument: the file to standard output"
got in.txt; expect 0 "$HELLO" ""

case="an argument starting with a dash is a file name"
cp in.txt ./-x; got -x; expect 0 "$HELLO" ""

case="two arguments: file to file, created"
rm -f out.tex; got in.txt out.tex; expect 0 "" ""
[ "$(cat out.tex; echo .)" = "$HELLO." ] || fail "out.tex holds the wrong bytes"

case="two arguments: an existing output is emptied first"
head -c 5000 /dev/zero > out.tex; got in.txt out.tex; expect 0 "" ""
[ "$(cat out.tex; echo .)" = "$HELLO." ] || fail "out.tex holds the wrong bytes"

case="file names beyond ASCII"
cp in.txt "été.txt"; rm -f "résumé.tex"
got "été.txt" "résumé.tex"; expect 0 "" ""
[ "$(cat "résumé.tex"; echo .)" = "$HELLO." ] || fail "résumé.tex holds the wrong bytes"
got "ñandú.txt"; expect 1 "" "$name: Can't open ñandú.txt for reading${CRLF}"

case="three arguments: usage, nothing opened"
rm -f c; got in.txt b c; expect 1 "" "Usage: $name [infile [outfile]]${CRLF}"
[ ! -e b ] && [ ! -e c ] || fail "a file was created"

case="four arguments: usage"
got a b c d; expect 1 "" "Usage: $name [infile [outfile]]${CRLF}"

case="missing input, existing output untouched"
echo keep > kept.tex
got missing.txt kept.tex; expect 1 "" "$name: Can't open missing.txt for reading${CRLF}"
[ "$(cat kept.tex)" = keep ] || fail "the output was touched"

case="missing input, missing output not created"
rm -f new.tex; got missing.txt new.tex; expect 1 "" "$name: Can't open missing.txt for reading${CRLF}"
[ ! -e new.tex ] || fail "the output was created"

case="a directory as input"
mkdir -p adir; echo keep > kept.tex
got adir kept.tex; expect 1 "" "$name: Can't open adir for reading${CRLF}"
[ "$(cat kept.tex)" = keep ] || fail "the output was touched"

case="output in a missing folder"
got in.txt no/such/dir/out.tex; expect 1 "" "$name: Can't open no/such/dir/out.tex for writing${CRLF}"

case="a directory as output"
got in.txt adir; expect 1 "" "$name: Can't open adir for writing${CRLF}"

case="a read-only output"
if [ "$(id -u)" = 0 ]; then
    skip "running as root, which may write any file"
else
    echo keep > ro.tex; chmod a-w ro.tex
    got in.txt ro.tex; expect 1 "" "$name: Can't open ro.tex for writing${CRLF}"
fi

case="output is the input"
cp in.txt same.txt
got same.txt same.txt; expect 1 "" "$name: Can't open same.txt for writing: it is the input file${CRLF}"
cmp -s same.txt in.txt || fail "the input was changed"

case="output is the input through a symbolic link"
if ln -s same.txt link.txt 2>/dev/null && [ -L link.txt ]; then
    got same.txt link.txt; expect 1 "" "$name: Can't open link.txt for writing: it is the input file${CRLF}"
    cmp -s same.txt in.txt || fail "the input was changed"
else
    skip "the host makes no symbolic links"
fi

case="output is the input through a hard link"
if ln same.txt hard.txt 2>/dev/null; then
    got hard.txt same.txt; expect 1 "" "$name: Can't open same.txt for writing: it is the input file${CRLF}"
    cmp -s same.txt in.txt || fail "the input was changed"
else
    skip "the host makes no hard links"
fi

case="standard output is the input file: refused however it was redirected"
# Each row: how the input is given, how standard output leads to it (by this shell;
# by Windows' cmd, or why that has no form), and what becomes of the file. Appended
# or opened for reading and writing, the run would read its own output; emptied by
# the shell first, it is still the input (the shell, not linetex, lost its bytes).
# Wine gives a stream that a Linux shell redirected no file identity, so the Windows
# program is given its streams by Wine's cmd, as on Windows itself.
refused="$name: Can't open standard output for writing: it is the input file${CRLF}"
cp in.txt same.txt; rm -f hard-out.txt; ln same.txt hard-out.txt
begin_checks
while IFS='|' read -r how redirect cmd_redirect kept; do
    cp in.txt same.txt   # into the same file, so that the hard link stays
    if [ -z "$windows" ]; then
        eval "run $redirect" 2> stderr.bin; status=$?
    elif [ "${cmd_redirect#-}" = "$cmd_redirect" ]; then
        ${LINETEX_EMULATOR:-} cmd /c "$name $cmd_redirect" 2> stderr.bin; status=$?
    else
        echo "SKIP $case: $how: Windows' cmd ${cmd_redirect#-}"
        continue
    fi
    read_stderr
    [ "$status" = 1 ] && [ "$err" = "$refused" ] || fail "$how: status $status, standard error: $err"
    if [ "$kept" = kept ]; then
        cmp -s same.txt in.txt || fail "$how: the input was changed"
    else
        [ ! -s same.txt ] || fail "$how: linetex wrote into the file the shell emptied"
    fi
done <<'EOF'
named input, appended to|same.txt >> same.txt|same.txt >> same.txt|kept
standard input, appended to|< same.txt >> same.txt|-opens no file twice (a sharing violation)|kept
named input, opened for reading and writing|same.txt 1<> same.txt|-has no redirection for reading and writing|kept
named input through a hard link, appended to|hard-out.txt >> same.txt|hard-out.txt >> same.txt|kept
named input, emptied by the shell|same.txt > same.txt|same.txt > same.txt|emptied
EOF
end_checks

case="standard input and output on the same device are no file: not refused"
if [ -e /dev/null ]; then
    run < /dev/null > /dev/null 2> stderr.bin; status=$?
    read_stderr; out=""
    expect 0 "" ""
else
    skip "the host has no /dev/null"
fi

case="a full device as output"
if [ -e /dev/full ] && [ -z "$windows" ]; then
    got in.txt /dev/full; expect 1 "" "$name: Error writing /dev/full${CRLF}"
    run in.txt > /dev/full 2> stderr.bin; status=$?
    read_stderr; out=""
    expect 1 "" "$name: Error writing standard output${CRLF}"
else
    skip "the host has no full device"
fi

case="a closed standard output"
if [ -z "$windows" ]; then
    run in.txt >&- 2> stderr.bin; status=$?
    read_stderr; out=""
    expect 1 "" "$name: Error writing standard output${CRLF}"
else
    skip "a closed standard output can't be handed to a Windows program"
fi

case="standard input from a directory"
if [ -z "$windows" ]; then
    stdin=adir got; expect 1 "\\input{titlepag.tex}${CRLF}" "$name: Error reading standard input${CRLF}"
else
    skip "Windows opens no directory as standard input"
fi

case="a broken pipe ends the run like other filters"
head -c 3000000 /dev/zero | tr '\0' ' ' | sed 's/^/ /' > big.txt
# What another filter does here: ends on SIGPIPE (141), unless this test's caller
# ignores the signal, when the write fails instead.
yes | head -c 1 > /dev/null
filter_status=${PIPESTATUS[0]}
if [ -z "$windows" ] && [ "$filter_status" = 141 ]; then
    run big.txt 2> stderr.bin | head -c 1 > /dev/null
    status=${PIPESTATUS[0]}
    [ "$status" = 141 ] && [ ! -s stderr.bin ] && pass || fail "status $status, wanted 141 (SIGPIPE)"
else
    # SIGPIPE ignored, or Windows, which has none: the failed write is reported.
    run big.txt 2> stderr.bin | head -c 1 > /dev/null
    status=${PIPESTATUS[0]}
    read_stderr; out=""
    expect 1 "" "$name: Error writing standard output${CRLF}"
fi

case="a broken pipe loses no message made before the output's first write"
if [ -z "$windows" ]; then
    { printf 'x\ny\n'; cat big.txt; } > bad_big.txt
    messages="unknown control code 'x' in column 1${CRLF}unknown control code 'y' in column 1${CRLF}"
    run bad_big.txt 2> stderr.bin | head -c 1 > /dev/null
    status=${PIPESTATUS[0]}
    read_stderr; out=""
    if [ "$filter_status" = 141 ]; then
        expect 141 "" "$messages"
    else
        expect 1 "" "${messages}$name: Error writing standard output${CRLF}"
    fi
else
    skip "Windows has no SIGPIPE, and its failed write is reported after the messages"
fi

case="a message is out before a read that waits for more input"
if [ -z "$windows" ] && mkfifo slow 2> /dev/null; then
    # Held open for reading and writing here, so that opening it never waits.
    exec 3<> slow
    rm -f slow.err
    run slow slow.tex 2> slow.err 3>&- &
    reader=$!
    # A bad line, and the start of a line whose end is still to come.
    printf 'x\n%%' >&3
    for _ in $(seq 100); do [ -s slow.err ] && break; sleep 0.05; done
    seen=$(cat slow.err; echo .)
    printf ' the rest\n more\n' >&3
    exec 3>&-
    wait "$reader"; status=$?
    begin_checks
    [ "$seen" = "unknown control code 'x' in column 1${CRLF}." ] \
        || fail "while the program waited for input, standard error held: $seen"
    [ "$status" = 0 ] && [ "$(cat slow.tex; echo .)" = "\\input{titlepag.tex}${CRLF}more${CRLF}\\end{document}${CRLF}." ] \
        || fail "status $status, slow.tex: $(od -c slow.tex | head -3)"
    end_checks
else
    skip "the host has no named pipes"
fi

case="a terminal gets each line before the messages of later lines"
if command -v script > /dev/null && [ -z "$windows" ]; then
    printf ' first\nx\n second\n' > tty.txt
    seen=$(script -qec "${LINETEX_EMULATOR:-} '$program' tty.txt 2>&1" /dev/null < /dev/null | tr -d '\r')
    want=$(printf '%s\n' '\input{titlepag.tex}' first "unknown control code 'x' in column 1" second '\end{document}')
    [ "$seen" = "$want" ] && pass || fail "the terminal showed: $seen"
else
    skip "no way to run the program on a terminal here"
fi

case="a pipe or a device as the named input, with a named output"
if [ -z "$windows" ] && mkfifo fifo 2> /dev/null; then
    # The writer gives up if the program never opens the pipe.
    timeout 20 sh -c 'cat in.txt > fifo' &
    got fifo out.tex; expect 0 "" ""
    [ "$(cat out.tex; echo .)" = "$HELLO." ] || fail "out.tex holds the wrong bytes"
    wait
    got /dev/null out.tex; expect 0 "" ""
    [ "$(cat out.tex; echo .)" = "$FRAME." ] || fail "out.tex holds the wrong bytes"
    got /dev/null /dev/null; expect 0 "" ""
else
    skip "the host has no named pipes or no /dev/null"
fi

case="standard streams closed by the caller"
if [ -z "$windows" ]; then
    begin_checks
    printf 'x\n# row\n' > bad.txt
    rm -f out.tex; run in.txt out.tex <&- >&- 2>&-; status=$?
    [ "$status" = 0 ] && [ "$(cat out.tex; echo .)" = "$HELLO." ] || fail "status $status, out.tex: $(od -c out.tex | head -3)"
    for closed in "2>&-" "<&- 2>&-" ">&- 2>&-" "<&- >&- 2>&-"; do
        rm -f out.tex; eval "run bad.txt out.tex $closed"; status=$?
        # The messages have nowhere to go, and must not go into the output file.
        [ "$status" = 0 ] && [ "$(cat out.tex; echo .)" = "$FRAME." ] \
            || fail "with $closed: status $status, out.tex: $(od -c out.tex | head -3)"
    done
    end_checks
else
    skip "a closed standard stream can't be handed to a Windows program"
fi

case="outputs around the block size reach a file and a pipe whole"
begin_checks
for size in 511 512 513 1023 1024 1025; do
    # The frame is 38 bytes, a text line of n letters n + 2.
    letters=$(head -c $((size - 40)) /dev/zero | tr '\0' a)
    printf ' %s\n' "$letters" > sized.txt
    want="\\input{titlepag.tex}${CRLF}${letters}${CRLF}\\end{document}${CRLF}"
    run sized.txt sized.tex 2> /dev/null
    [ "$(cat sized.tex; echo .)" = "$want." ] || fail "$size bytes to a file: $(stat -c %s sized.tex) arrived"
    run sized.txt 2> /dev/null | cat > sized.tex
    [ "$(cat sized.tex; echo .)" = "$want." ] || fail "$size bytes to a pipe: $(stat -c %s sized.tex) arrived"
done
end_checks

case="output and messages in one file: a message follows every full block before it"
begin_checks
message="unknown control code 'x' in column 1${CRLF}"
for letters in 486 487 488 489; do
    # The text line's CR LF ends at byte 510, 511 (the block's last two), 512, 513.
    printf ' %s\nx\n b\n' "$(head -c "$letters" /dev/zero | tr '\0' a)" > shared.txt
    run shared.txt 2> /dev/null > alone.tex
    run shared.txt > both.txt 2>&1
    before=$((22 + letters + 2))          # output bytes produced before the message
    blocks=$((before / 512 * 512))        # of them, those in full blocks
    want=$(head -c "$blocks" alone.tex; printf '%s' "$message"; tail -c +$((blocks + 1)) alone.tex; echo .)
    [ "$(cat both.txt; echo .)" = "$want" ] || fail "line end at byte $((before - 2)): $(od -c both.txt | sed -n '32,36p')"
done
# Messages between lines that fill several blocks, two of them between the same
# two writes: each stands before the first block that ends after it was made.
printf ' %s\nx\n %s\ny\nz\n %s\n' "$(head -c 300 /dev/zero | tr '\0' a)" \
    "$(head -c 1000 /dev/zero | tr '\0' b)" "$(head -c 700 /dev/zero | tr '\0' c)" > shared.txt
run shared.txt 2> /dev/null > alone.tex
run shared.txt > both.txt 2>&1
at_x=$(( (22 + 302) / 512 * 512 )) at_yz=$(( (22 + 302 + 1002) / 512 * 512 ))
want=$(head -c "$at_x" alone.tex; printf '%s' "$message"
       tail -c +$((at_x + 1)) alone.tex | head -c $((at_yz - at_x))
       printf "unknown control code '%s' in column 1\r\n" y z; tail -c +$((at_yz + 1)) alone.tex; echo .)
[ "$(cat both.txt; echo .)" = "$want" ] || fail "three messages: $(tr -d 'abc' < both.txt | od -c | head -8)"
end_checks

case="messages reach a file in 512-byte blocks, a terminal one by one"
if command -v strace > /dev/null && command -v script > /dev/null && [ -z "$windows" ]; then
    begin_checks
    for _ in $(seq 40); do printf 'x\n'; done > forty.txt   # 40 messages of 38 bytes
    # shellcheck disable=SC2086  # qemu-user passes the program's writes on as they are
    strace -f -e trace=write -o trace.txt ${LINETEX_EMULATOR:-} "$program" forty.txt forty.tex 2> forty.err
    # The program's own writes: not a sanitizer's lines, which begin "==PID==".
    own_writes() { grep -E '^([0-9]+ +)?write\(2,' trace.txt | grep -v 'write(2, "==[0-9]' | grep -o '= [0-9]*$' | tr -d '= '; }
    sizes=$(own_writes | tr '\n' ' ')
    [ "$sizes" = "512 512 496 " ] || fail "to a file, write sizes: $sizes"
    script -qec "strace -f -e trace=write -o trace.txt ${LINETEX_EMULATOR:-} '$program' forty.txt forty.tex" \
        /dev/null < /dev/null > /dev/null
    sizes=$(own_writes | sort | uniq -c | tr -s ' ')
    [ "$sizes" = " 40 38" ] || fail "to a terminal, write sizes (count, size): $sizes"
    end_checks
else
    skip "strace or script is not installed, or the writes of a Windows program are not traced"
fi

case="a terminal: end of file typed twice ends the run; messages follow the output, and show before the next line is typed"
if command -v python3 > /dev/null && [ -z "$windows" ]; then
    # shellcheck disable=SC2086  # the emulator's words
    seen=$(python3 "$here/terminal.py" ${LINETEX_EMULATOR:-} "$program" 2>&1) \
        && pass || fail "$seen"
else
    skip "no python3 to drive a pseudo-terminal, or not a native program"
fi

case="problems in the source keep status 0"
printf 'x\n# row\n' > bad.txt
got bad.txt; expect 0 "$FRAME" "unknown control code 'x' in column 1${CRLF}error: # line found outside of table${CRLF}"

case="a named output is written in 512-byte blocks"
if command -v strace > /dev/null && [ -z "$windows" ]; then
    { printf ' '; head -c 2000 /dev/zero | tr '\0' a; } > blocks.txt  # 2040 bytes out
    # shellcheck disable=SC2086  # qemu-user passes the program's writes on as they are
    strace -f -e trace=write -o trace.txt ${LINETEX_EMULATOR:-} "$program" blocks.txt blocks.tex 2> /dev/null
    # Writes to the output file only (not to standard error, say by a sanitizer).
    sizes=$(grep -E '^([0-9]+ +)?write\(([3-9]|[1-9][0-9]+),' trace.txt | grep -o '= [0-9]*$' | tr -d '= ' | tr '\n' ' ')
    [ "$sizes" = "512 512 512 504 " ] && pass || fail "write sizes: $sizes"
elif [ -n "$windows" ]; then
    skip "the writes of a Windows program are not traced"
else
    skip "strace is not installed"
fi

echo "command line: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
