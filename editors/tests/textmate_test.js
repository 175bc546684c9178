// Tokenises the cases of cases.txt and every fixture with the TextMate grammar,
// as VS Code does (vscode-textmate over the Oniguruma regex engine), and checks
// the classes of the scopes at the positions given, and that the lines marked
// as errors are the lines linetex rejects.
//
// node textmate_test.js EXTENSION_DIR CASES_FILE FIXTURE_DIR
// Exits 77 (skipped) when the npm packages are not installed, unless
// LINETEX_NEED_EDITORS is set.
'use strict';
const fs = require('fs');
const path = require('path');
const {readCases, sourceLines} = require('./read_cases.js');

let vsctm, oniguruma;
try {
  vsctm = require('vscode-textmate');
  oniguruma = require('vscode-oniguruma');
} catch (e) {
  const why = 'vscode-textmate and vscode-oniguruma are not installed (npm ci in editors/tests)';
  if (process.env.LINETEX_NEED_EDITORS) {
    console.log(`FAIL: ${why}`);
    process.exit(1);
  }
  console.log(`SKIP: ${why}`);
  process.exit(77);
}

// Every scope the grammar gives, and the class the cases call it by ('' for a
// scope that only groups others). A scope missing here fails the test.
const scopeClass = {
  'text.linetex': '',
  'markup.raw.block.linetex': 'verbatim',
  'comment.line.linetex': 'comment',
  'invalid.illegal.control-code.linetex': 'error',
  'invalid.illegal.row-outside-table.linetex': 'error',
  'markup.heading.linetex': 'heading',
  'constant.numeric.level.linetex': 'heading-number',
  'markup.bold.linetex': 'bold',
  'meta.span.bold.linetex': 'bold',
  'constant.character.escape.linetex': 'special',
  'punctuation.definition.quote.begin.linetex': 'quote-open',
  'punctuation.definition.quote.end.linetex': 'quote-close',
  'meta.table.linetex': '',
  'keyword.control.boundary.linetex': 'boundary',
  'comment.line.ignored.linetex': 'ignored',
  'string.unquoted.row.linetex': 'row',
  'punctuation.separator.cell.linetex': 'cell-sep',
  'comment.line.dropped.linetex': 'dropped',
};

const [extensionDir, casesFile, fixtureDir] = process.argv.slice(2);
const manifest = JSON.parse(fs.readFileSync(path.join(extensionDir, 'package.json'), 'utf8'));
const grammarFile = path.join(extensionDir, manifest.contributes.grammars[0].path);
const language = manifest.contributes.languages[0];

let passed = 0;
const failures = [];
function check(ok, message) {
  if (ok)
    ++passed;
  else
    failures.push(message);
}

async function loadGrammar() {
  const wasm = fs.readFileSync(path.join(path.dirname(require.resolve('vscode-oniguruma')), 'onig.wasm'));
  await oniguruma.loadWASM(wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength));
  const registry = new vsctm.Registry({
    onigLib: Promise.resolve({
      createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
      createOnigString: (s) => new oniguruma.OnigString(s),
    }),
    loadGrammar: async (scopeName) => scopeName === manifest.contributes.grammars[0].scopeName
      ? vsctm.parseRawGrammar(fs.readFileSync(grammarFile, 'utf8'), grammarFile)
      : null,
  });
  return registry.loadGrammar(manifest.contributes.grammars[0].scopeName);
}

// For each line, the class sets of its bytes: classes[line][col - 1].
function classify(grammar, lines, where) {
  let stack = vsctm.INITIAL;
  return lines.map((line, i) => {
    const result = grammar.tokenizeLine(line, stack);
    stack = result.ruleStack;
    const cols = new Array(line.length);
    for (const token of result.tokens) {
      const classes = new Set();
      for (const scope of token.scopes) {
        if (!(scope in scopeClass))
          throw new Error(`${where} line ${i + 1}: the grammar gives ${scope}, which the test does not know`);
        if (scopeClass[scope])
          classes.add(scopeClass[scope]);
      }
      for (let c = token.startIndex; c < Math.min(token.endIndex, line.length); ++c)
        cols[c] = [...classes].sort();
    }
    return cols;
  });
}

function checkCase(grammar, c) {
  const classes = classify(grammar, c.lines, c.where);
  for (const want of c.checks) {
    const line = classes[want.line - 1];
    const got = line && line[want.col - 1];
    if (got === undefined) {
      check(false, `${c.where} ${c.name}: ${want.text}: line ${want.line} has no column ${want.col}`);
      continue;
    }
    check(got.join('+') === want.classes.join('+'),
          `${c.where} ${c.name}: ${want.line}:${want.col} is ${got.join('+') || '-'}, not ${want.classes.join('+') || '-'}`);
  }
}

// The lines linetex rejects, in order, from a fixture's messages: 'code' for
// an unknown control code, 'row' for a table row outside a table.
function rejectedByLinetex(errFile) {
  if (!fs.existsSync(errFile))
    return [];
  return fs.readFileSync(errFile, 'latin1').split(/\r?\n/).flatMap((m) =>
    m.startsWith('unknown control code ') ? ['code']
      : m === 'error: # line found outside of table' ? ['row'] : []);
}

function checkRejectedLines(grammar, name) {
  const bytes = fs.readFileSync(path.join(fixtureDir, name + '.src'));
  let lines = sourceLines(bytes);
  // linetex reads no further than a byte 0x1A.
  const eof = lines.findIndex((l) => l.includes('\x1a'));
  if (eof >= 0)
    lines = lines.slice(0, eof + 1);
  const classes = classify(grammar, lines, name);
  const marked = lines.flatMap((line, i) =>
    classes[i][0] && classes[i][0].includes('error') ? [line[0] === '#' ? 'row' : 'code'] : []);
  const want = rejectedByLinetex(path.join(fixtureDir, name + '.err'));
  check(marked.join(' ') === want.join(' '),
        `fixture ${name}: the grammar marks [${marked.join(' ')}] as errors, linetex rejects [${want.join(' ')}]`);
}

function checkFileType() {
  const grammar = JSON.parse(fs.readFileSync(grammarFile, 'utf8'));
  check(grammar.firstLineMatch === language.firstLine,
        'the grammar and package.json select the file type by different first lines');
  const firstLine = new RegExp(language.firstLine);
  for (const [line, want] of [['% vim: ft=linetex', true], ['? vim: set filetype=linetex :', true],
                              ['% vim: ft=linetexx', false], [' vim: ft=linetex', false],
                              ['% vim: ft=tex', false]])
    check(firstLine.test(line) === want, `first line ${JSON.stringify(line)}: selects linetex: ${!want}`);
  check(language.extensions.join(' ') === '.linetex', 'package.json registers more than .linetex');
}

(async () => {
  const grammar = await loadGrammar();
  for (const c of readCases(casesFile, fixtureDir))
    checkCase(grammar, c);
  for (const file of fs.readdirSync(fixtureDir).filter((f) => f.endsWith('.src')).sort())
    checkRejectedLines(grammar, file.slice(0, -4));
  checkFileType();
  for (const f of failures)
    console.log(`FAIL: ${f}`);
  console.log(`textmate: ${passed} passed, ${failures.length} failed`);
  process.exit(failures.length ? 1 : 0);
})().catch((e) => {
  console.log(`FAIL: ${e.stack || e}`);
  process.exit(1);
});
