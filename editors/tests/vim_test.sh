#!/usr/bin/env bash
# Runs vim_test.vim in a headless Vim: vim_test.sh EDITORS_DIR FIXTURE_DIR
# Exits 77 (skipped) when no Vim with syntax highlighting is installed, unless
# LINETEX_NEED_EDITORS is set.
set -euo pipefail
editors=$1
fixtures=$2

skip() {
    if [ -n "${LINETEX_NEED_EDITORS:-}" ]; then echo "FAIL: $*"; exit 1; fi
    echo "SKIP: $*"; exit 77
}
vim=$(command -v vim || true)
[ -n "$vim" ] || skip "no vim installed (vim-nox or vim; vim-tiny has no syntax highlighting)"
"$vim" --version | grep -q '+syntax' || skip "$vim has no syntax highlighting (vim-tiny): install vim-nox"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
args="['$editors/vim', '$editors/tests/cases.txt', '$fixtures', '$scratch', '$scratch/result']"
# No terminal: -es reads commands, not keys; stdin is closed so that it never waits.
"$vim" -Nu NONE -i NONE -es --cmd "let g:args = $args" -S "$editors/tests/vim_test.vim" < /dev/null \
    || true
[ -f "$scratch/result" ] || { echo "FAIL: vim wrote no result"; exit 1; }
cat "$scratch/result"
tail -n 1 "$scratch/result" | grep -q ' 0 failed$'
