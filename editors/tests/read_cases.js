// Reads cases.txt: small sources (or fixtures) and the classes expected at
// byte columns of them. Used by textmate_test.js; vim_test.vim reads the same
// file its own way.
'use strict';
const fs = require('fs');
const path = require('path');

// A source file's lines as an editor shows them: a UTF-8 byte order mark at
// the start is taken off, and each byte is one character (Latin-1), so that
// columns count bytes.
function sourceLines(bytes) {
  let start = 0;
  if (bytes.length >= 3 && bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf)
    start = 3;
  const text = bytes.subarray(start).toString('latin1');
  const lines = text.split(/\r?\n/);
  if (lines.length > 0 && lines[lines.length - 1] === '')
    lines.pop();
  return lines;
}

// Checks: "LINE:COL=CLASSES" or "LINE:FIRST-LAST=CLASSES", classes joined by
// "+", "-" for none. Returns [{line, col, classes: sorted array, text}].
function parseChecks(words, where) {
  const checks = [];
  for (const word of words) {
    const m = /^(\d+):(\d+)(?:-(\d+))?=(.+)$/.exec(word);
    if (!m)
      throw new Error(`${where}: not a check: ${word}`);
    const classes = m[4] === '-' ? [] : m[4].split('+').sort();
    const last = m[3] === undefined ? Number(m[2]) : Number(m[3]);
    for (let col = Number(m[2]); col <= last; ++col)
      checks.push({line: Number(m[1]), col, classes, text: word});
  }
  return checks;
}

function readCases(casesFile, fixtureDir) {
  const cases = [];
  let current = null;
  let inSource = false;
  const rows = fs.readFileSync(casesFile, 'latin1').split('\n');
  rows.forEach((row, i) => {
    const where = `${path.basename(casesFile)}:${i + 1}`;
    if (row.startsWith('== ')) {
      const name = row.slice(3);
      const fixture = /^fixture: (\S+)$/.exec(name);
      current = {name, lines: [], checks: [], where};
      if (fixture)
        current.lines = sourceLines(fs.readFileSync(path.join(fixtureDir, fixture[1] + '.src')));
      cases.push(current);
      inSource = !fixture;
      return;
    }
    if (current === null)
      return;  // the header's comments
    if (row === '--') {
      inSource = false;
      return;
    }
    if (inSource) {
      current.lines.push((row.startsWith('|') ? row.slice(1) : row).replace(/\^I/g, '\t'));
      return;
    }
    if (row.startsWith('#'))
      return;
    current.checks.push(...parseChecks(row.split(/\s+/).filter(Boolean), where));
  });
  return cases;
}

module.exports = {readCases, sourceLines};
