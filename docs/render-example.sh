#!/usr/bin/env bash
# Regenerates docs/manual-page1.png, the first page of the typeset example that
# the README shows: builds linetex, converts examples/manual.txt, runs pdflatex
# beside examples/titlepag.tex and renders page 1 with pdftoppm.
# Needs: texlive-latex-base lmodern poppler-utils.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build > /dev/null && cmake --build build --parallel > /dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp examples/titlepag.tex "$work/"
build/linetex examples/manual.txt "$work/manual.tex"
(cd "$work" && TEXMFVAR="$work/var" pdflatex -interaction=nonstopmode -halt-on-error manual.tex > /dev/null)
pdftoppm -png -r 80 -f 1 -l 1 -singlefile "$work/manual.pdf" docs/manual-page1
echo "wrote docs/manual-page1.png"
