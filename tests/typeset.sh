#!/usr/bin/env bash
# Typesets linetex's output with a real pdflatex: the example manual and sources
# that stress LaTeX (every special character in text and in each heading level,
# documents ending inside a verbatim block, a table and a bold group, empty
# headings, CR LF input). Fails when pdflatex does; reads the manual's PDF back.
#   typeset.sh PROGRAM SOURCE_DIR
# Exit 77 (skipped) when pdflatex or pdftotext is missing.
set -u
program=$1
src=$2
for tool in pdflatex pdftotext; do
    if ! command -v "$tool" > /dev/null; then
        echo "SKIP: $tool is missing; install it with"
        echo "  apt-get install --no-install-recommends texlive-latex-base poppler-utils"
        exit 77
    fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TEXMFVAR=$work/texmf-var   # pdflatex wants a writable font cache
cp "$src/examples/titlepag.tex" "$work/"
passed=0 failed=0

typeset() {  # name source
    local name=$1
    if ! ${LINETEX_EMULATOR:-} "$program" "$2" "$work/$name.tex" 2> "$work/$name.msg"; then
        echo "FAIL $name: linetex failed"; failed=$((failed + 1)); return 1
    fi
    if ! (cd "$work" && pdflatex -interaction=nonstopmode -halt-on-error "$name.tex" > "$name.out" 2>&1); then
        echo "FAIL $name: pdflatex stopped:"; grep -A3 '^!' "$work/$name.log" | head -20
        failed=$((failed + 1)); return 1
    fi
    passed=$((passed + 1))
}

for f in "$src"/tests/typeset/*.txt; do
    typeset "$(basename "$f" .txt)" "$f"
done

if typeset manual "$src/examples/manual.txt"; then
    pdftotext -layout "$work/manual.pdf" "$work/manual.pdf.txt"
    # Headings, a table cell, a verbatim line and a quoted phrase with curly quotes.
    for want in "1     Introduction" "2.1     Station files" "Output formats" "Rounding" \
                "the harbour to compute" "$ tidewatch --station \"Port Ellen\" --days 1" "“station files”"; do
        if ! grep -qF -- "$want" "$work/manual.pdf.txt"; then
            echo "FAIL manual: the PDF lacks: $want"; failed=$((failed + 1)); passed=$((passed - 1)); break
        fi
    done
    [ -n "${KEEP_PDF:-}" ] && cp "$work/manual.pdf" "$KEEP_PDF"
fi
echo "typeset: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
