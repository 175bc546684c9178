#!/usr/bin/env bash
# Typesets linetex's output through examples/titlepag.tex with a real TeX: the
# example manual and sources that stress LaTeX (every special character in text
# and in each heading level, documents ending inside a verbatim block, a table
# and a bold group, empty headings, CR LF input, every Latin letter, stray
# control bytes, a table of 5,000 rows). With pdflatex and, where it is
# installed, lualatex, which also typesets the sources in tests/typeset/unicode
# (every script). A run fails when TeX stops or logs a missing character, or
# when the PDF lacks a line of NAME.expect (any engine) or NAME.ENGINE.expect.
#   typeset.sh PROGRAM SOURCE_DIR
# Exit 77 (skipped) when pdflatex or pdftotext is missing. LINETEX_NEED_LUALATEX=1
# makes a missing lualatex a failure (CI sets it).
set -u
program=$1
src=$2
for tool in pdflatex pdftotext; do
    if ! command -v "$tool" > /dev/null; then
        echo "SKIP: $tool is missing; install it with"
        echo "  apt-get install --no-install-recommends texlive-latex-base lmodern poppler-utils"
        exit 77
    fi
done
engines=pdflatex
if command -v lualatex > /dev/null; then
    engines="pdflatex lualatex"
elif [ -n "${LINETEX_NEED_LUALATEX:-}" ]; then
    echo "FAIL: lualatex is missing"; exit 1
else
    echo "NOTE: lualatex is missing, so only pdflatex runs; for every script install"
    echo "  texlive-luatex texlive-latex-recommended fonts-lmodern fonts-dejavu-core fonts-droid-fallback fonts-symbola"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TEXMFVAR=$work/texmf-var   # TeX wants a writable font cache
cp "$src/examples/titlepag.tex" "$work/"
passed=0 failed=0

# read_back NAME ENGINE EXPECT: every line of EXPECT stands in the PDF's text.
read_back() {
    local missing
    [ -f "$3" ] || return 0
    missing=$(grep -v -x -F -f <(grep -o -F -f "$3" "$work/$1.pdf.txt" | sort -u) "$3" | head -10 | tr '\n' ' ')
    [ -z "$missing" ] || { echo "FAIL $1 ($2): the PDF lacks: $missing"; return 1; }
}

typeset() {  # engine source
    local engine=$1 source=$2 name
    name=$(basename "$source" .txt)
    if ! ${LINETEX_EMULATOR:-} "$program" "$source" "$work/$name.tex" 2> "$work/$name.msg"; then
        echo "FAIL $name ($engine): linetex failed"; failed=$((failed + 1)); return 1
    fi
    if ! (cd "$work" && "$engine" -interaction=nonstopmode -halt-on-error "$name.tex" > "$name.out" 2>&1); then
        echo "FAIL $name ($engine): TeX stopped:"; grep -A3 '^!' "$work/$name.log" | head -20
        failed=$((failed + 1)); return 1
    fi
    if grep -q '^Missing character' "$work/$name.log"; then
        echo "FAIL $name ($engine): characters lost:"; grep '^Missing character' "$work/$name.log" | head -5
        failed=$((failed + 1)); return 1
    fi
    pdftotext "$work/$name.pdf" "$work/$name.pdf.txt"
    if ! read_back "$name" "$engine" "${source%.txt}.expect" ||
       ! read_back "$name" "$engine" "${source%.txt}.$engine.expect"; then
        failed=$((failed + 1)); return 1
    fi
    passed=$((passed + 1))
}

for engine in $engines; do
    for f in "$src"/tests/typeset/*.txt; do
        typeset "$engine" "$f"
    done
    if [ "$engine" = lualatex ]; then
        for f in "$src"/tests/typeset/unicode/*.txt; do
            typeset "$engine" "$f"
        done
    fi
    if typeset "$engine" "$src/examples/manual.txt"; then
        pdftotext -layout "$work/manual.pdf" "$work/manual.pdf.txt"
        # Headings, a table cell, a verbatim line and a quoted phrase with curly quotes.
        for want in "1     Introduction" "2.1     Station files" "Output formats" "Rounding" \
                    "the harbour to compute" "$ tidewatch --station \"Port Ellen\" --days 1" "“station files”"; do
            if ! grep -qF -- "$want" "$work/manual.pdf.txt"; then
                echo "FAIL manual ($engine): the PDF lacks: $want"; failed=$((failed + 1)); passed=$((passed - 1)); break
            fi
        done
        [ -n "${KEEP_PDF:-}" ] && cp "$work/manual.pdf" "${KEEP_PDF%.pdf}-$engine.pdf"
    fi
done
echo "typeset: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
