-- The parts of the package's Lua that look at text alone, under texlua:
--   texlua tests/lua_test.lua TEXDIR
-- TEXDIR holds linetex.lua. Prints each failed case; the status says whether
-- any did.

local linetex = dofile(arg[1] .. "/linetex.lua")
local failed = 0
local function check(what, got, want)
  if got ~= want then
    failed = failed + 1
    print(string.format("FAIL %s: got %q, want %q", what, tostring(got), tostring(want)))
  end
end

-- The document's folder from lualatex's command line.
for _, case in ipairs {
  {{"doc.tex"}, "./"},
  {{"../doc/doc.tex"}, "../doc/"},
  {{"../doc/doc"}, "../doc/"},
  {{"--interaction=nonstopmode", "sub/doc.tex"}, "sub/"},
  {{"other/x.tex"}, "./"},                -- another job's file
  {{"-output-directory=out/doc.tex"}, "./"}, -- an option, not a file
  {{"&lualatex", "C:\\docs\\doc.tex"}, "C:\\docs\\"},
  {{}, "./"},
} do
  check("folder of " .. table.concat(case[1], " "), linetex.folder(case[1], "doc"), case[2])
end

-- Which scripts a text holds: one letter of each, and none in Latin text.
local function set_of(found)
  local names = {}
  for name in pairs(found) do names[#names + 1] = name end
  table.sort(names)
  return table.concat(names, " ")
end
for _, case in ipairs {
  {"", ""},
  {"plain Latin, äöü ß é ñ ł", ""},
  {"α", "greek"}, {"ж", "russian"}, {"א", "hebrew"}, {"ب", "arabic"},
  {"ﻻ", "arabic"},  -- a presentation form
  {"क", "hindi"}, {"ক", "bengali"}, {"த", "tamil"}, {"ก", "thai"},
  {"か", "japanese"}, {"字", "chinese"}, {"한", "korean"},
  {"α and ж and 字", "chinese greek russian"},
} do
  check("scripts in " .. case[1], set_of(linetex.scripts_in(case[1])), case[2])
end
local every = {}
for name in pairs(linetex.letters) do every[name] = true end
check("scripts without a text", set_of(linetex.scripts_in(nil)), set_of(every))

-- A line made UTF-8: nil when it is already, bytes outside a sequence as the
-- characters they stand for, NUL dropped from a line given back.
for _, case in ipairs {
  {"plain", nil},
  {"caf\195\169", nil},
  {"caf\233", "café"},                      -- Latin-1
  {"\128 \147q\148", "€ “q”"},              -- Windows-1252
  {"\129", utf8.char(0x10FFFD)},            -- no character in Windows-1252
  {"\237\160\128", "í" .. utf8.char(0xA0) .. "€"}, -- a surrogate: its bytes one by one
  {"\195", "Ã"},                            -- a sequence cut short
  {"x\239\191\189y", "x" .. utf8.char(0x10FFFD) .. "y"}, -- U+FFFD, kept apart
  {"a\0\233", "aé"},
} do
  check("as_utf8 of " .. case[1]:gsub("[\0-\31\128-\255]", function(c)
    return string.format("\\x%02X", c:byte()) end), linetex.as_utf8(case[1]), case[2])
end

-- Patterns known by name or by synonym, from a list like language.dat.lua's.
local known = {ngerman = {synonyms = {"german"}}, english = {}}
check("patterns of ngerman", linetex.has_patterns("ngerman", known), true)
check("patterns of a synonym", linetex.has_patterns("german", known), true)
check("patterns of klingon", linetex.has_patterns("klingon", known), false)

-- What a reader copies (linetex-tounicode.lua): which characters' words are
-- spans, in which direction, and the span of a word's characters.
local tounicode = dofile(arg[1] .. "/linetex-tounicode.lua")
for _, case in ipairs {
  {"", ""}, {"\u{200C}", ""}, {"\u{200D}", ""},        -- joiners: either way
  {"ب", "r"}, {"ﻻ", "r"}, {"שָׁ", "r"}, {"ܐ", "r"},          -- Arabic, a presentation form, Hebrew, Syriac
  {"کی\u{200C}", "r"}, {"कि", "l"}, {"ক্ষ", "l"}, {"ொ", "l"}, {"ครั้", "l"},
  {"a", nil}, {"é", nil}, {"α", nil}, {"了", nil}, {"한", nil}, -- copied glyph by glyph
  {"،", nil}, {"٣", nil}, {"۳", nil}, {"׃", nil},           -- punctuation and digits stand alone
  {"बa", nil}, {"بक", nil},                              -- two directions: no word
} do
  check("direction of " .. case[1], tounicode.direction_of(case[1]), case[2])
end
local salam = {0x0633, 0x0644, 0x0627, 0x0645}
check("span of a word", tounicode.span_open(salam, false),
  "/Span<</ActualText<FEFF0633064406270645>>>BDC")
check("span of a right-to-left word", tounicode.span_open(salam, true),
  "/Span<</ActualText<FEFF0645062706440633>>>BDC")
check("span beyond the first plane", tounicode.span_open({0x1F600, 0x41}, false),
  "/Span<</ActualText<FEFFD83DDE000041>>>BDC")
local codes = tounicode.codes_of_glyphs({[0x0627] = 3, [0xFE8D] = 3, [0x0644] = 7})
check("code points of a glyph, lowest first", table.concat(codes[3], " "), "1575 65165")
check("code points of a glyph of one", table.concat(codes[7], " "), "1604")

if failed > 0 then os.exit(1) end
print("all cases passed")
