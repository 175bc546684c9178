" linetex sources: files named *.linetex, and any file whose first line is a
" comment naming the file type, such as "% vim: ft=linetex" (which also works
" as a modeline where modelines are on). Sources kept as plain .txt need that
" line or ":set ft=linetex".
autocmd BufNewFile,BufRead *.linetex setfiletype linetex
autocmd BufNewFile,BufRead *
      \ if getline(1) =~# '^[%?].*\<\%(ft\|filetype\)=linetex\>' | set filetype=linetex | endif
