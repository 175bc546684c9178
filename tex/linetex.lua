-- linetex.lua: the Lua half of linetex.sty, for lualatex.
--
-- linetex.sty loads this file once, from the folder it was itself read from,
-- and calls the functions below at the points of the preamble where they
-- belong. The functions that only look at text (where the document's folder
-- is, which scripts it holds, how a line is made UTF-8) take their inputs as
-- arguments and touch no TeX state, so that texlua can load this file and test
-- them (tests/lua_test.lua); the ones that set TeX up say so by their names.

local linetex = {}

-- Another Lua file of linetex's, looked for where TeX looks for linetex.sty
-- (the document's folder, TEXINPUTS, the installed tree), so that the package
-- and its Lua come from one place.
function linetex.load(name)
  local path = kpse and kpse.find_file(name .. ".lua", "tex") or name .. ".lua"
  return dofile(path)
end

-- Whether code point c lies in one of ranges, each {first, last}.
function linetex.in_ranges(c, ranges)
  for _, r in ipairs(ranges) do
    if c >= r[1] and c <= r[2] then return true end
  end
  return false
end

-- ---- Where the document is ------------------------------------------------

-- The document's folder, from lualatex's command line (lualatex ../doc/x.tex):
-- the folder of the argument that names the job, "./" when none does.
function linetex.folder(args, jobname)
  local found = "./"
  for _, word in ipairs(args or {}) do
    if not word:find("^[-&]") then
      local folder, name = word:match("^(.*[/\\])(.*)$")
      if folder and (name == jobname or name == jobname .. ".tex") then
        found = folder
      end
    end
  end
  return found
end

-- ---- Hyphenation patterns -------------------------------------------------

-- Whether TeX's list of installed patterns (language.dat.lua, read once)
-- knows the language by its name or one of its synonyms.
local known_patterns
function linetex.has_patterns(name, known)
  if not known then
    if not known_patterns then
      local file = kpse.find_file("language.dat.lua", "lua")
      known_patterns = file and dofile(file) or {}
    end
    known = known_patterns
  end
  for canonical, data in pairs(known) do
    if canonical == name then return true end
    for _, synonym in ipairs(data.synonyms or {}) do
      if synonym == name then return true end
    end
  end
  return false
end

-- ---- Which scripts the document holds ---------------------------------------

-- Every script but Latin, by the UTF-8 lead bytes of its letters: the
-- language whose hyphenation and line breaking it takes.
local any = "[\128-\191]"
local function lead(first, last)
  return "[" .. string.char(first) .. "-" .. string.char(last) .. "]" .. any
end
linetex.letters = {
  greek = {lead(0xCE, 0xCF)},
  russian = {lead(0xD0, 0xD3)},
  hebrew = {lead(0xD6, 0xD7)},
  arabic = {lead(0xD8, 0xDB), "\239" .. lead(0xAD, 0xBB)},
  hindi = {"\224" .. lead(0xA4, 0xA5)},
  bengali = {"\224" .. lead(0xA6, 0xA7)},
  tamil = {"\224" .. lead(0xAE, 0xAF)},
  thai = {"\224" .. lead(0xB8, 0xB9)},
  japanese = {"\227" .. lead(0x81, 0x83)},
  chinese = {lead(0xE4, 0xE9) .. any},
  korean = {lead(0xEA, 0xED) .. any},
}

-- The set of languages whose letters the text holds; every one of them when
-- there is no text to look at.
function linetex.scripts_in(text)
  local found = {}
  for language, patterns in pairs(linetex.letters) do
    for _, pattern in ipairs(patterns) do
      if not text or text:find(pattern) then found[language] = true end
    end
  end
  return found
end

-- The scripts the document holds (linetex-cost.lua has read it):
-- \linetex@uses@LANGUAGE is defined for each, \linetex@uses@LANGUAGE@tt and
-- @sf where it stands in text of that family too.
function linetex.mark_scripts()
  for language in pairs(linetex.letters) do
    if linetex.cost.uses(language) then
      token.set_macro("linetex@uses@" .. language, "")
      for _, family in ipairs({"sf", "tt"}) do
        if linetex.cost.uses(language, family) then
          token.set_macro("linetex@uses@" .. language .. "@" .. family, "")
        end
      end
    end
  end
end

-- ---- Fonts ----------------------------------------------------------------

-- Characters that no font of the document has are taken from these, in this
-- order (DejaVu for Latin, Greek, Cyrillic, Armenian and symbols; Noto for
-- Arabic, Syriac, Thaana and NKo; WenQuanYi for Chinese, Japanese and Korean;
-- Symbola for emoji), by family; linetex-cost.lua loads only those that have
-- a character the document needs. HarfBuzz shapes the scripts that join
-- (mode=harf); the others are set by luaotfload itself (mode=node): HarfBuzz
-- is handed the whole paragraph for every run of one font, so a long
-- paragraph with many symbols from a fallback font took time that grew with
-- the square of its length (64 KB with 5,000 check marks: 8.6 s, 1.8 s in
-- node mode).
function linetex.set_fallbacks()
  local function font(file, mode, index)
    local name = file .. (index and "(" .. index .. ")" or "")
    return {request = "file:" .. name .. ":mode=" .. mode .. ";", file = file, index = index}
  end
  local more = {font("NotoNaskhArabic-Regular.ttf", "harf"), font("NotoSansSyriac-Regular.ttf", "harf"),
                font("NotoSansThaana-Regular.ttf", "harf"), font("NotoSansNKo-Regular.ttf", "harf")}
  local function chain(...)
    local fonts = {...}
    for _, f in ipairs(more) do table.insert(fonts, f) end
    table.insert(fonts, font("wqy-microhei.ttc", "node", 0))
    table.insert(fonts, font("Symbola_hint.ttf", "node"))
    return fonts
  end
  local serif, sans = font("DejaVuSerif.ttf", "node"), font("DejaVuSans.ttf", "node")
  linetex.cost.set_fallbacks {
    rm = chain(serif, sans),
    sf = chain(sans),
    tt = chain(font("DejaVuSansMono.ttf", "node"), sans),
  }
end

-- TeX's quotes, and no other ligature of punctuation: a source's -- --- !" ?"
-- ,, << >> print as they stand. For TeX's dashes from -- and ---, add
-- [0x2014] = {0x2D, 0x2D, 0x2D}, [0x2013] = {0x2D, 0x2D} to the first list.
function linetex.set_quote_features()
  fonts.handlers.otf.addfeature {
    name = "linetexquotes", type = "ligature",
    data = { [0x201C] = {0x60, 0x60}, [0x201D] = {0x27, 0x27} } }
  fonts.handlers.otf.addfeature {
    name = "linetexquote", type = "substitution",
    data = { [0x60] = 0x2018, [0x27] = 0x2019 } }
end

-- ---- The order of the callbacks -------------------------------------------------

-- A callback that must see the characters before luaotfload gives them their
-- glyphs (and after babel's bidi, when after names it). LaTeX's own
-- add_to_callback puts a callback last, whatever place it is asked for: only
-- babel's bidi loads the luatexbase package that takes places. A rule keeps
-- the order either way.
function linetex.before_fonts(callback, func, description, after)
  if luatexbase.priority_in_callback then
    local at = after and luatexbase.priority_in_callback(callback, after)
    luatexbase.add_to_callback(callback, func, description, at and at + 1 or 1)
  else
    luatexbase.add_to_callback(callback, func, description)
    luatexbase.declare_callback_rule(callback, description, "before", "luaotfload.node_processor")
  end
end

-- A callback that must see the glyphs luaotfload has just shaped, before
-- anything else of luaotfload's or babel's comes after it.
function linetex.after_fonts(callback, func, description)
  if luatexbase.priority_in_callback then
    local at = luatexbase.priority_in_callback(callback, "luaotfload.node_processor")
    luatexbase.add_to_callback(callback, func, description, at and at + 1)
  else
    luatexbase.add_to_callback(callback, func, description)
    luatexbase.declare_callback_rule(callback, "luaotfload.node_processor", "before", description)
  end
end

-- ---- Joiners ----------------------------------------------------------------

-- A joiner (ZWJ, ZWNJ) belongs to no script: it takes the font of the letter
-- before it, so that the script's shaping is not broken in the middle. Run
-- right after babel has chosen the fonts, before luaotfload shapes.
function linetex.set_joiners()
  local glyph, direct = node.id("glyph"), node.direct
  local d = {todirect = direct.todirect, traverse_id = direct.traverse_id, getchar = direct.getchar,
             getprev = direct.getprev, getid = direct.getid, getfont = direct.getfont,
             setfont = direct.setfont, getlang = direct.getlang, setlang = direct.setlang}
  local function joiners(head)
    for n in d.traverse_id(glyph, d.todirect(head)) do
      local c, prev = d.getchar(n), d.getprev(n)
      if (c == 0x200D or c == 0x200C) and prev and d.getid(prev) == glyph then
        d.setfont(n, d.getfont(prev))
        d.setlang(n, d.getlang(prev))
      end
    end
    return head
  end
  linetex.before_fonts("pre_linebreak_filter", joiners, "linetex.joiners", "Babel.pre_otfload_v")
  linetex.before_fonts("hpack_filter", joiners, "linetex.joiners", "Babel.pre_otfload_h")
end

-- ---- Direction ----------------------------------------------------------------

-- A paragraph, heading or table cell whose first strong character is right to
-- left (Hebrew, Arabic) is set right to left as a whole; the lines of a
-- verbatim block (the attribute codeblock set) stay left to right, as code is
-- read.
-- A character's bidi class ("l", "r", "al", "en", ...), as babel's tables
-- give it: CHARS by code point, else the RANGES (first, last, class) in order.
function linetex.bidi_classes(chars, ranges)
  return function(c)
    local d = chars[c] and chars[c].d
    if not d then
      for _, r in ipairs(ranges) do
        if c < r[1] then break elseif c <= r[2] then d = r[3]; break end
      end
    end
    return d or "l"
  end
end

function linetex.set_direction(codeblock_name)
  local codeblock = luatexbase.registernumber(codeblock_name)
  local chars, ranges, ATDIR = Babel.characters, Babel.ranges, Babel.attr_dir
  local glyph = node.id("glyph")
  local dir = node.id("dir")
  local class = linetex.bidi_classes(chars, ranges)
  -- (A right-to-left mark, U+200F, is strong: a paragraph that begins with
  -- one is right to left whatever follows, and U+200E makes one left to right.)
  local function first_strong(head)
    for n in node.traverse_id(glyph, head) do
      local d = class(n.char)
      if d == "l" then return "l" elseif d == "r" or d == "al" then return "r" end
    end
  end
  -- In a document whose language is right to left, a paragraph that has no
  -- strong character keeps the document's direction.
  luatexbase.add_to_callback("pre_linebreak_filter", function(head)
      if head.id == node.id("local_par") then
        local d = node.has_attribute(head, codeblock) and "l" or first_strong(head)
        if d then
          head.dir = d == "r" and "TRT" or "TLT"
          node.set_attribute(head, ATDIR, d == "r" and 1 or 0)
        end
      end
      return head
    end, "linetex.first_strong", 1)
  -- The order within each paragraph, heading and table cell, its brackets
  -- and the alignment of right-to-left cells: linetex-rtl.lua.
  linetex.load("linetex-rtl").install()
end

-- ---- Bytes that are not UTF-8 -------------------------------------------------

-- What the bytes 0x80 to 0x9F stand for in Windows-1252.
local cp1252 = {[0x80]=0x20AC, [0x82]=0x201A, [0x83]=0x0192, [0x84]=0x201E,
  [0x85]=0x2026, [0x86]=0x2020, [0x87]=0x2021, [0x88]=0x02C6, [0x89]=0x2030,
  [0x8A]=0x0160, [0x8B]=0x2039, [0x8C]=0x0152, [0x8E]=0x017D, [0x91]=0x2018,
  [0x92]=0x2019, [0x93]=0x201C, [0x94]=0x201D, [0x95]=0x2022, [0x96]=0x2013,
  [0x97]=0x2014, [0x98]=0x02DC, [0x99]=0x2122, [0x9A]=0x0161, [0x9B]=0x203A,
  [0x9C]=0x0153, [0x9E]=0x017E, [0x9F]=0x0178}
-- LuaTeX stops at a U+FFFD in its input: it comes to TeX as a private
-- character, given back to its glyph before the fonts are applied.
local fffd, marker = "\239\191\189", utf8.char(0x10FFFD)
-- Surrogates (ED A0 to ED BF) are no UTF-8, though Lua's utf8 takes them.
local surrogate = "\237[\160-\191]"

-- A line as LuaTeX can read it: every byte that belongs to no UTF-8 sequence
-- as the Latin-1 (or Windows-1252) character it stands for, and no NUL, which
-- would end the line given back (TeX ignores NUL anyway). nil for a line that
-- needs no change.
function linetex.as_utf8(line)
  if utf8.len(line) and not line:find(surrogate) then
    if line:find(fffd, 1, true) then line = line:gsub(fffd, marker) else return nil end
  else
    local out, k, i, n = {}, 0, 1, #line
    while i <= n do
      local b = line:byte(i)
      local len = b < 0x80 and 1 or b >= 0xF0 and 4 or b >= 0xE0 and 3 or b >= 0xC2 and 2 or 0
      local piece = len > 0 and line:sub(i, i + len - 1)
      if piece and utf8.len(piece) == 1 and not piece:find(surrogate) then
        k = k + 1; out[k] = piece; i = i + len
      else
        k = k + 1; out[k] = utf8.char(b < 0xA0 and (cp1252[b] or 0x10FFFD) or b); i = i + 1
      end
    end
    line = table.concat(out)
  end
  return (line:gsub("\0", ""))
end

-- Each line of the body (and of the .aux and .toc files, which pdflatex may
-- have written) is made UTF-8 before TeX sees it.
function linetex.set_input()
  luatexbase.add_to_callback("process_input_buffer", linetex.as_utf8, "linetex.as_utf8")
  -- Every glyph of the document passes here, twice: node.direct's numbers
  -- leave no garbage behind, where a node object each would make the Lua heap
  -- grow with the number of pages.
  local glyph, direct = node.id("glyph"), node.direct
  local todirect, getchar, setchar, traverse_id = direct.todirect, direct.getchar,
    direct.setchar, direct.traverse_id
  local function unmark(head)
    for n in traverse_id(glyph, todirect(head)) do
      if getchar(n) == 0x10FFFD then setchar(n, 0xFFFD) end
    end
    return head
  end
  linetex.before_fonts("pre_linebreak_filter", unmark, "linetex.fffd")
  linetex.before_fonts("hpack_filter", unmark, "linetex.fffd")
end

return linetex
