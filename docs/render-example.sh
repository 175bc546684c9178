#!/usr/bin/env bash
# Regenerates the README's pictures, the first pages of the typeset examples:
# builds linetex, converts examples/manual.txt and examples/glossary.txt, typesets
# them with the shipped preamble (manual with pdflatex, glossary with lualatex)
# and renders page 1 of each with pdftoppm.
# Needs: texlive-latex-base lmodern texlive-luatex texlive-latex-recommended
# fonts-lmodern fonts-dejavu-core fonts-noto-core fonts-wqy-microhei fonts-symbola
# texlive-lang-other poppler-utils.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build > /dev/null && cmake --build build --parallel > /dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp examples/titlepag.tex tex/linetex.sty tex/linetex*.lua examples/*.cfg "$work/"
render() {  # render NAME ENGINE
    build/linetex "examples/$1.txt" "$work/$1.tex"
    (cd "$work" && for run in 1 2; do
        TEXMFVAR="$work/var" "$2" -interaction=nonstopmode -halt-on-error "$1.tex" > /dev/null
    done)
    pdftoppm -png -r 80 -f 1 -l 1 -singlefile "$work/$1.pdf" "docs/$1-page1"
    echo "wrote docs/$1-page1.png"
}
render manual pdflatex
render glossary lualatex
