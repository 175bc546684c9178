#!/usr/bin/env bash
# Regenerates docs/editor-vim.png, the README's picture of a highlighted source:
# Vim's own HTML rendering (:TOhtml) of docs/editor-sample.txt with the syntax
# file of editors/vim, photographed by headless Chromium.
# Needs: vim (or vim-nox) chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
vim -Nu NONE -i NONE -es --cmd "set runtimepath^=$PWD/editors/vim" \
    -c 'runtime plugin/tohtml.vim' -c 'set termguicolors background=light' \
    -c 'filetype on' -c 'syntax on' \
    -c 'edit docs/editor-sample.txt' -c 'let g:html_no_progress = 1' -c 'let g:html_number_lines = 1' \
    -c 'TOhtml' -c "write! $work/sample.html" -c 'qall!' < /dev/null > /dev/null || true
[ -s "$work/sample.html" ] || { echo "vim wrote no HTML"; exit 1; }
# A larger type than the browser's default, and no margin around the page.
sed -i 's|</style>|body { margin: 8px; font-size: 15px; } pre { margin: 0; }\n</style>|' "$work/sample.html"
chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --window-size=700,290 \
    --screenshot="$work/shot.png" "file://$work/sample.html" > /dev/null 2>&1
cp "$work/shot.png" docs/editor-vim.png
echo "wrote docs/editor-vim.png"
