" Vim syntax file
" Language:    linetex documentation source
" Maintainer:  The linetex developers <linetex@example.org>
"
" The first byte of a line says what the line is; inside running text and
" headings a few characters carry markup. A bold span, opened and closed by
" backquotes, runs across lines as it does in linetex: lines of other kinds
" inside it keep their own highlighting and their backquotes do not count.

if exists('b:current_syntax')
  finish
endif

let s:cpo_save = &cpo
set cpo&vim

" A span can start many lines above the screen: always parse from the top.
syntax sync fromstart
syntax spell toplevel

" Inline markup, in text lines and headings.
syntax match linetexSpecial /[#$%&_{}<>|\\^~]/
" A double quote closes before white space, punctuation or the line's end,
" and opens before anything else. (Vim holds a NUL byte as a newline, 0x0a,
" which no line contains otherwise: left out, a NUL opens as linetex has it.)
syntax match linetexQuoteClose /"\%([\x09\x0b-\x0d\x20-\x2f\x3a-\x40\x5b-\x60\x7b-\x7e]\|$\)\@=/
syntax match linetexQuoteOpen /"\%([\x09\x0b-\x0d\x20-\x2f\x3a-\x40\x5b-\x60\x7b-\x7e]\|$\)\@!/
syntax cluster linetexInline contains=linetexSpecial,linetexQuoteOpen,linetexQuoteClose

" Whole lines. A text line (a space, then anything but a space) has no group
" of its own: only its markup is highlighted.
syntax match linetexVerbatim /^  .*$/
syntax match linetexComment /^[%?].*$/ contains=@Spell
" A line whose first byte is no control code is dropped with a message. A
" carriage return there is left alone: linetex drops it and reads on.
syntax match linetexError /^[^ 0-9@#%?\r].*$/
syntax match linetexStrayRow /^#.*$/

" A heading: a number, then text with inline markup. A bold span that the
" heading opens ends with the heading's line.
syntax match linetexHeadingNumber /^\d\+/ contained
syntax region linetexHeading start=/^\d/ end=/$/ keepend oneline
      \ contains=linetexHeadingNumber,@linetexInline,linetexHeadingBold
syntax region linetexHeadingBold start=/`/ end=/`/ contained contains=@linetexInline

" A table, from one `@` line to the next: `#` lines are its rows, every
" other line is dropped (an unknown control code is still reported).
syntax region linetexTable matchgroup=linetexBoundary start=/^@/ end=/^@/
      \ contains=linetexBoundaryRest,linetexRow,linetexDropped,linetexComment,linetexError
syntax match linetexRow /^#.*$/ contained contains=linetexCellSep
syntax match linetexCellSep /&\|\\\\/ contained
syntax match linetexDropped /^[ 0-9].*$/ contained

" A bold span that a text line opens. In a heading inside it, the text up to
" the heading's first backquote is bold, and the rest of the heading is not.
syntax region linetexBold start=/`/ end=/`/
      \ contains=@linetexInline,linetexVerbatim,linetexComment,linetexError,
      \ linetexStrayRow,linetexTable,linetexHeadingInBold
syntax match linetexHeadingInBold /^\d[^`]*/ contained
      \ contains=linetexHeadingNumber,@linetexInline
syntax region linetexHeadingTail start=/\%(^\d[^`]*`\)\@<=/ end=/$/ keepend oneline
      \ contains=@linetexInline,linetexHeadingBold

" What follows the `@` of a table boundary is ignored.
syntax match linetexBoundaryRest /\%(^@\)\@<=.*$/

hi def link linetexSpecial       Special
hi def link linetexQuoteOpen     Delimiter
hi def link linetexQuoteClose    Delimiter
hi def link linetexVerbatim      String
hi def link linetexComment       Comment
hi def link linetexError         Error
hi def link linetexStrayRow      Error
hi def link linetexHeadingNumber Number
hi def link linetexHeading       Title
hi def link linetexHeadingTail   Title
hi def link linetexHeadingInBold Title
hi def link linetexHeadingBold   Title
hi def link linetexBoundary      Statement
hi def link linetexBoundaryRest  Comment
hi def link linetexRow           PreProc
hi def link linetexCellSep       Delimiter
hi def link linetexDropped       Comment
hi def linetexBold term=bold cterm=bold gui=bold

let b:current_syntax = 'linetex'

let &cpo = s:cpo_save
unlet s:cpo_save
