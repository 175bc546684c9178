#!/usr/bin/env bash
# The manual page renders without a single warning, with mandoc's lint and with
# groff's strictest checks. Skipped (77) when neither is installed.
set -u
page=$1
checked=0 failed=0
if command -v mandoc > /dev/null; then
    checked=$((checked + 1))
    mandoc -Tlint -W warning "$page" || failed=$((failed + 1))
fi
if command -v groff > /dev/null; then
    checked=$((checked + 1))
    warnings=$(groff -man -t -ww -z "$page" 2>&1)
    [ -z "$warnings" ] || { echo "$warnings"; failed=$((failed + 1)); }
fi
if [ "$checked" -eq 0 ]; then
    echo "SKIP: neither mandoc nor groff is installed (apt-get install mandoc)"
    exit 77
fi
echo "manual page: $((checked - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
