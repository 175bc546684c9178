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

-- Where Latin text and kana or ideographs stand a gap apart, and whether a
-- line may break in the gap. A line may start with any ideograph or kana but
-- those the table of classes marks: here the small kana and the prolonged
-- sound mark put in it, and babel's closing punctuation.
local breaks = dofile(arg[1] .. "/linetex-breaks.lua")
local classes = {[0x3002] = {c = "cl"}}
breaks.add_nonstarters(classes)
local function start(c) return classes[c] == nil end
for _, case in ipairs {
  {"x", "の", "break"},      -- Latin, then kana
  {"の", "x", "break"},      -- kana, then Latin
  {"7", "年", "break"},      -- a digit, then an ideograph
  {"漢", "é", "break"},      -- an ideograph, then Latin-1
  {"α", "カ", "break"},      -- Greek, then katakana
  {"x", "ョ", "keep"},       -- a small kana after Latin: no break before it
  {"x", "ー", "keep"},       -- the prolonged sound mark
  {"ぁ", "x", "break"},      -- after a small kana a line may break
  {"x", "。", nil},          -- CJK punctuation has its own space
  {"「", "x", nil},
  {"x", "・", nil},          -- the katakana middle dot
  {"x", "y", nil},
  {"の", "カ", nil},
  {"x", "한", nil},          -- Hangul is set with spaces
  {",", "の", nil},          -- Latin punctuation
  {"x", utf8.char(0x20000), "break"}, -- CJK Extension B
} do
  local a, b = utf8.codepoint(case[1]), utf8.codepoint(case[2])
  check("gap between " .. case[1] .. " and " .. case[2], breaks.gap_between(a, b, start), case[3])
end
for _, c in ipairs {0x3041, 0x3063, 0x3083, 0x3087, 0x30A1, 0x30C3, 0x30E7, 0x30F6, 0x30FC, 0x31F0, 0xFF6F, 0xFF70, 0x1B132} do
  check(string.format("U+%04X a nonstarter", c), classes[c] and classes[c].c, "ns")
end
for _, c in ipairs {0x3042, 0x3084, 0x30A2, 0x30E8, 0x30F7, 0x3002} do
  check(string.format("U+%04X not made a nonstarter", c), classes[c] and classes[c].c == "ns" or false, false)
end

-- Thai words from libthai's dictionary (Debian's libthai-data, which CI
-- installs): where a run of Thai breaks, as the pieces between the breaks.
local thai = dofile(arg[1] .. "/linetex-thai.lua")
check("a file that is no trie", thai.read_trie("not a trie"), nil)
check("a trie cut short", thai.read_trie(string.pack(">i4i4i4i4", -0x26032604, 1, 0x0E01, 0x0E5B)), nil)
local file = io.open("/usr/share/libthai/thbrk.tri", "rb")
if file then
  local trie = thai.read_trie(file:read("a"))
  file:close()
  check("libthai's dictionary read", trie ~= nil, true)
  local function pieces(text)
    local chars = {}
    for _, c in utf8.codes(text) do chars[#chars + 1] = c end
    local out, last = {}, 1
    for _, i in ipairs(thai.breaks(trie, chars)) do
      out[#out + 1] = utf8.char(table.unpack(chars, last, i - 1))
      last = i
    end
    out[#out + 1] = utf8.char(table.unpack(chars, last, #chars))
    return table.concat(out, "|")
  end
  for _, case in ipairs {
    {"ประโยค", "ประโยค"},                  -- one word: no break at all
    {"ตะวันตก", "ตะวันตก"},                -- one of the words added to the dictionary's
    {"ตะวันออกตะวันตก", "ตะวันออก|ตะวันตก"},
    {"ภาษาไทยเขียนติดกัน", "ภาษา|ไทย|เขียน|ติด|กัน"},
    {"ฉันรักภาษาไทย", "ฉัน|รัก|ภาษา|ไทย"},
    {"กขฃ", "กขฃ"},                        -- no word: kept whole
    {"ภาษากขฃภาษา", "ภาษา|กขฃ|ภาษา"},       -- letters no word holds, between words
    {"ก", "ก"},
  } do
    check("Thai pieces of " .. case[1], pieces(case[1]), case[2])
  end
else
  print("NOTE: /usr/share/libthai/thbrk.tri is missing (libthai-data): its Thai cases are left out")
end

if failed > 0 then os.exit(1) end
print("all cases passed")
