" Checks the Vim syntax file against cases.txt and every fixture, and the
" ways a buffer gets the linetex file type. Run by vim_test.sh as
"   vim -Nu NONE -es --cmd 'let g:args = [...]' -S vim_test.vim
" with g:args = [VIM_DIR, CASES_FILE, FIXTURE_DIR, SCRATCH_DIR, OUT_FILE].
let [s:vimdir, s:casesfile, s:fixtures, s:scratch, s:outfile] = g:args
set encoding=utf-8 fileencodings=ucs-bom,utf-8,latin1 nomodeline
let &runtimepath = s:vimdir . ',' . &runtimepath
filetype on
syntax on

" Every syntax group of the file, and the class the cases call it by ('' for
" a group that only holds others). A group missing here fails the test.
let s:group_class = {
      \ 'linetexVerbatim': 'verbatim', 'linetexComment': 'comment',
      \ 'linetexError': 'error', 'linetexStrayRow': 'error',
      \ 'linetexHeading': 'heading', 'linetexHeadingTail': 'heading',
      \ 'linetexHeadingInBold': 'heading', 'linetexHeadingNumber': 'heading-number',
      \ 'linetexBold': 'bold', 'linetexHeadingBold': 'bold',
      \ 'linetexSpecial': 'special', 'linetexQuoteOpen': 'quote-open',
      \ 'linetexQuoteClose': 'quote-close', 'linetexTable': '',
      \ 'linetexBoundary': 'boundary', 'linetexBoundaryRest': 'ignored',
      \ 'linetexRow': 'row', 'linetexCellSep': 'cell-sep', 'linetexDropped': 'dropped'}

let s:passed = 0
let s:failures = []
function s:Check(ok, message) abort
  if a:ok
    let s:passed += 1
  else
    call add(s:failures, 'FAIL: ' . a:message)
  endif
endfunction

" The classes at a position of the current buffer, sorted, joined by '+'.
function s:Classes(line, col) abort
  let classes = []
  for id in synstack(a:line, a:col)
    let name = synIDattr(id, 'name')
    if !has_key(s:group_class, name)
      throw 'the syntax file gives ' . name . ', which the test does not know'
    endif
    if s:group_class[name] != '' && index(classes, s:group_class[name]) < 0
      call add(classes, s:group_class[name])
    endif
  endfor
  return join(sort(classes), '+')
endfunction

function s:Edit(file) abort
  silent! %bwipeout!
  execute 'silent edit ' . fnameescape(a:file)
endfunction

" A case's source in a buffer of its own, with the linetex file type.
function s:Load(case) abort
  if a:case.fixture != ''
    call s:Edit(s:fixtures . '/' . a:case.fixture . '.src')
  else
    silent! %bwipeout!
    enew!
    call setline(1, a:case.lines)
  endif
  set filetype=linetex
endfunction

" cases.txt, read as textmate_test.js reads it.
function s:ReadCases() abort
  let cases = []
  let case = {}
  let in_source = 0
  let n = 0
  for row in readfile(s:casesfile)
    let n += 1
    if row =~# '^== '
      let case = {'name': row[3:], 'where': 'cases.txt:' . n, 'lines': [], 'checks': [],
            \ 'fixture': matchstr(row, '^== fixture: \zs\S\+$')}
      call add(cases, case)
      let in_source = case.fixture == ''
    elseif empty(case)
      " the header's comments
    elseif row ==# '--'
      let in_source = 0
    elseif in_source
      call add(case.lines, substitute(row =~# '^|' ? row[1:] : row, '\^I', "\t", 'g'))
    elseif row !~# '^#'
      for word in split(row)
        let m = matchlist(word, '^\(\d\+\):\(\d\+\)\%(-\(\d\+\)\)\?=\(.\+\)$')
        if empty(m)
          throw case.where . ': not a check: ' . word
        endif
        let want = m[4] ==# '-' ? '' : join(sort(split(m[4], '+')), '+')
        for col in range(str2nr(m[2]), m[3] == '' ? str2nr(m[2]) : str2nr(m[3]))
          call add(case.checks, {'line': str2nr(m[1]), 'col': col, 'want': want, 'text': word})
        endfor
      endfor
    endif
  endfor
  return cases
endfunction

function s:CheckCase(case) abort
  call s:Load(a:case)
  for c in a:case.checks
    let what = a:case.where . ' ' . a:case.name . ': '
    if c.line > line('$') || c.col > strlen(getline(c.line))
      call s:Check(0, what . c.text . ': line ' . c.line . ' has no column ' . c.col)
      continue
    endif
    let got = s:Classes(c.line, c.col)
    call s:Check(got ==# c.want, what . c.line . ':' . c.col . ' is ' . (got == '' ? '-' : got)
          \ . ', not ' . (c.want == '' ? '-' : c.want))
  endfor
endfunction

" The lines marked as errors must be those linetex rejects, as its messages
" for the fixture list them: 'code' for an unknown control code, 'row' for a
" table row outside a table.
function s:CheckRejectedLines(name) abort
  call s:Edit(s:fixtures . '/' . a:name . '.src')
  set filetype=linetex
  let marked = []
  for l in range(1, line('$'))
    if getline(l) != '' && s:Classes(l, 1) =~# '\<error\>'
      call add(marked, getline(l)[0] ==# '#' ? 'row' : 'code')
    endif
    " linetex reads no further than a byte 0x1A.
    if stridx(getline(l), "\x1a") >= 0
      break
    endif
  endfor
  let want = []
  let errfile = s:fixtures . '/' . a:name . '.err'
  for m in filereadable(errfile) ? readfile(errfile, 'b') : []
    let m = substitute(m, '\r$', '', '')
    if m =~# '^unknown control code '
      call add(want, 'code')
    elseif m ==# 'error: # line found outside of table'
      call add(want, 'row')
    endif
  endfor
  call s:Check(marked ==# want, 'fixture ' . a:name . ': the syntax marks [' . join(marked)
        \ . '] as errors, linetex rejects [' . join(want) . ']')
endfunction

" Which files get the file type: *.linetex, a first line naming it, and a
" modeline in a comment line where modelines are on; other .txt files do not.
function s:CheckFileType() abort
  for [name, lines, modeline, want] in [
        \ ['notes.linetex', [' text'], 0, 'linetex'],
        \ ['first.txt', ['% vim: ft=linetex', ' text'], 0, 'linetex'],
        \ ['question.txt', ['? vim: set filetype=linetex :', ' text'], 0, 'linetex'],
        \ ['plain.txt', [' text', '% not a file type line'], 0, 'text'],
        \ ['other.txt', ['% vim: ft=linetexx'], 0, 'text'],
        \ ['last.txt', [' text', '% vim: ft=linetex'], 1, 'linetex'],
        \ ['last-off.txt', [' text', '% vim: ft=linetex'], 0, 'text']]
    let file = s:scratch . '/' . name
    call writefile(lines, file)
    let &modeline = modeline
    call s:Edit(file)
    call s:Check(&filetype ==# want, name . ': file type ' . &filetype . ', not ' . want)
    set nomodeline
  endfor
endfunction

try
  for s:case in s:ReadCases()
    call s:CheckCase(s:case)
  endfor
  for s:src in sort(glob(s:fixtures . '/*.src', 0, 1))
    call s:CheckRejectedLines(fnamemodify(s:src, ':t:r'))
  endfor
  call s:CheckFileType()
catch
  call add(s:failures, 'FAIL: ' . v:exception . ' (' . v:throwpoint . ')')
endtry
call writefile(s:failures + ['vim: ' . s:passed . ' passed, ' . len(s:failures) . ' failed'],
      \ s:outfile)
qall!
