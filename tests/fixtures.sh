#!/usr/bin/env bash
# Converts every fixture NAME.src and compares the exact bytes: the LaTeX with
# NAME.tex, the messages with NAME.err (none when it is missing), the status with 0.
# Each fixture runs three ways: file to file, file to standard output, and
# standard input to standard output.
#   fixtures.sh PROGRAM FIXTURE_DIR
# LINETEX_EMULATOR, when set, is put before PROGRAM (Wine, or qemu-user).
set -u
program=$1
dir=$2
run() { ${LINETEX_EMULATOR:-} "$program" "$@"; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0 passed=0

check() {  # name, way, status, output file, messages file
    local name=$1 way=$2 status=$3 out=$4 err=$5 expect_err=$work/none
    : > "$expect_err"
    [ -f "$dir/$name.err" ] && expect_err=$dir/$name.err
    if [ "$status" -ne 0 ]; then
        echo "FAIL $name ($way): status $status"; failed=$((failed + 1)); return
    fi
    if ! cmp -s "$out" "$dir/$name.tex"; then
        echo "FAIL $name ($way): output differs"; cmp "$out" "$dir/$name.tex"
        diff <(od -c "$dir/$name.tex") <(od -c "$out") | head -20
        failed=$((failed + 1)); return
    fi
    if ! cmp -s "$err" "$expect_err"; then
        echo "FAIL $name ($way): messages differ"
        diff <(od -c "$expect_err") <(od -c "$err") | head -20
        failed=$((failed + 1)); return
    fi
    passed=$((passed + 1))
}

for src in "$dir"/*.src; do
    name=$(basename "$src" .src)
    cp "$src" "$work/in.src"
    (cd "$work" && run in.src out.tex 2> err); check "$name" "file to file" $? "$work/out.tex" "$work/err"
    (cd "$work" && run in.src > out.tex 2> err); check "$name" "file to stdout" $? "$work/out.tex" "$work/err"
    (cd "$work" && run < in.src > out.tex 2> err); check "$name" "stdin to stdout" $? "$work/out.tex" "$work/err"
done
echo "fixtures: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
