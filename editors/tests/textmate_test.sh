#!/usr/bin/env bash
# Runs textmate_test.js with node: textmate_test.sh EDITORS_DIR FIXTURE_DIR
# Exits 77 (skipped) when node is missing, unless LINETEX_NEED_EDITORS is set;
# textmate_test.js does the same for its npm packages.
set -euo pipefail
editors=$1
node=$(command -v node || command -v nodejs || true)
if [ -z "$node" ]; then
    if [ -n "${LINETEX_NEED_EDITORS:-}" ]; then echo "FAIL: no node installed"; exit 1; fi
    echo "SKIP: no node installed"; exit 77
fi
exec "$node" "$editors/tests/textmate_test.js" "$editors/vscode" "$editors/tests/cases.txt" "$2"
