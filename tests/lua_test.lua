-- The parts of the package's Lua that look at text alone, under texlua:
--   texlua tests/lua_test.lua TEXDIR
-- TEXDIR holds linetex.lua. Prints each failed case; the status says whether
-- any did.

local linetex = dofile(arg[1] .. "/linetex.lua")
local cases = dofile((arg[0]:match("^(.*)[/\\]") or ".") .. "/lua_cases.lua")
local check = cases.check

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

-- What a document needs (linetex-cost.lua), from its text.
_G.linetex = linetex
local cost = dofile(arg[1] .. "/linetex-cost.lua")
local outside, inside = cost.parts("text\n\\begin{verbatim}\n code\n \\end{verbatim}\n\\end{verbatim}\nmore")
check("text outside verbatim blocks", outside, "text\n\nmore")
check("text inside verbatim blocks", inside, "\n code\n \\end{verbatim}\n")
check("a verbatim block left open", select(2, cost.parts("a\\begin{verbatim}\n x")), "\n x")
local function chars_of(set)
  local list = {}
  for c in pairs(set) do list[#list + 1] = string.format("%04X", c) end
  table.sort(list)
  return table.concat(list, " ")
end
for _, case in ipairs {
  {"plain ASCII", ""},
  {"caf\195\169 caf\195\169 \229\173\151", "00E9 5B57"},
  {"\233\128", "00E9 20AC"},            -- Latin-1 and Windows-1252 bytes
  {"\129 \239\191\189", "FFFD"},     -- no character, and U+FFFD itself
} do
  check("characters of " .. case[1], chars_of(cost.characters(case[1])), case[2])
end
-- Every Latin Modern file takes linetex's quotes for TeX's ligatures, whatever
-- its shape; other files keep what they were given.
for _, case in ipairs({
  {"lmroman10-regular", "+tlig;", "+linetexquotes;+linetexquote;fallback=linetexrm"},
  {"lmromanslant10-regular", "+tlig;", "+linetexquotes;+linetexquote;fallback=linetexrm"},
  {"lmromancaps10-oblique", "+tlig;", "+linetexquotes;+linetexquote;fallback=linetexrm"},
  {"lmromandemi10-regular", "+tlig;", "+linetexquotes;+linetexquote;fallback=linetexrm"},
  {"lmsansdemicond10-regular", "+tlig;", "+linetexquotes;+linetexquote;fallback=linetexsf"},
  {"lmsansquot8-oblique", "+tlig;", "+linetexquotes;+linetexquote;fallback=linetexsf"},
  {"lmmonoslant10-regular", "", "fallback=linetextt"},
  {"lmmonoltcond10-oblique", "", "fallback=linetextt"},
  {"DejaVuSerif", "+tlig;", "+tlig;"},
}) do
  check("features of " .. case[1], cost.latin_features(case[1], case[2]), case[3])
end
check("needs of no text", cost.needs_of(nil, ""), nil)
check("needs of a language in a script not known here", cost.needs_of("text", "Georgian"), nil)
local verbatim = "\\begin{verbatim}\n %s\n\\end{verbatim}\n"
for _, case in ipairs {
  -- text, script of the language; scripts set up in rm and tt, characters
  -- left for the fallbacks in rm and tt, right to left
  {"English only", "", "", "", "", "", false},
  {"\206\177 \226\134\146", "", "greek", "", "2192", "", false},
  {verbatim:format("\206\177"), "", "greek", "greek", "", "", false},
  {verbatim:format("\226\134\146") .. "\226\134\146", "", "", "", "2192", "2192", false},
  {"{\\tt \226\134\146}", "", "", "", "2192", "2192", false},
  {"1 A \\^{}{\\tt\\char`\\^} \226\134\146", "", "", "", "2192", "", false},
  {"\215\144", "", "hebrew", "", "", "", true},
  {"\226\128\143Linux", "", "", "", "200F", "", true},  -- a leading RLM
  {"\227\128\129", "", "", "", "3001", "", false},  -- CJK punctuation with no CJK letter
  {"\230\184\175\227\128\129", "", "chinese", "", "", "", false},
  -- Chinese in a verbatim block, Korean outside: the ideographs are Korean's
  -- in babel, which needs its typewriter face too.
  {verbatim:format("\228\184\173") .. "\237\149\156", "", "chinese korean", "chinese korean", "", "", false},
} do
  local needs = cost.needs_of(case[1], case[2])
  local what = "needs of " .. case[1]:gsub("[\128-\255]+", "~"):gsub("\n", "|")
  check(what .. ": scripts", set_of(needs.scripts.rm), case[3])
  check(what .. ": typewriter scripts", set_of(needs.scripts.tt), case[4])
  check(what .. ": fallbacks", chars_of(needs.chars.rm), case[5])
  check(what .. ": typewriter fallbacks", chars_of(needs.chars.tt), case[6])
  check(what .. ": right to left", needs.right_to_left, case[7])
end
-- Text that TeX must be given as UTF-8 line by line.
for _, case in ipairs {
  {"plain caf\195\169", false}, {"caf\233", true}, {"\237\160\128", true}, {"x\239\191\189", true},
} do
  check("bytes of " .. case[1], cost.needs_of(case[1], "").bytes, case[2])
end
-- The language's own script: its letters (the date) need fonts, and
-- Arabic makes the document right to left.
check("needs of a Greek document's date", cost.needs_of("text", "Greek").chars.rm[0x03B1], true)
check("needs of an Arabic document", cost.needs_of("text", "Arabic").right_to_left, true)
check("needs of a Greek document in Greek", cost.needs_of("\206\177", "Greek").chars.rm[0x03B1], nil)
-- Every character beyond ASCII the text holds, in any family, whether a
-- script's fonts take it or not (which words the copy-back spans).
check("all characters of Hebrew text", chars_of(cost.needs_of("\215\144 x", "").all), "05D0")
check("all characters of two families",
  chars_of(cost.needs_of("\206\177 " .. verbatim:format("\226\134\146"), "").all), "03B1 2192")
check("all characters of English text", chars_of(cost.needs_of("English only", "").all), "")
check("all characters of a Greek document", cost.needs_of("text", "Greek").all[0x03B1], true)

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
-- A right-to-left run with punctuation between its words, as one span: the
-- characters a reader turns back into the source's, each stretch of letters
-- between the marks it takes for numbers turned round, the marks and what
-- stands between them and the letters in place.
local function run_order(text)
  local codes = {}
  for _, c in utf8.codes(text) do codes[#codes + 1] = c end
  return utf8.char(table.unpack(tounicode.run_order(codes)))
end
for _, case in ipairs {
  {"שלום, עולם", "םולש, םלוע"},
  {"السلام، عليكم ومرحبا", "مالسلا، ابحرمو مكيلع"},   -- blanks between letters turn with them
  {"שלום. עולם", "םולש. םלוע"},
  {"א,ב:ג", "א,ב:ג"},                                 -- one-letter stretches
  {"שלום! עולם, שלום", "םלוע !םולש, םולש"},         -- "!" is no number's: it turns
  {"שלום ,עולם", "םולש ,םלוע"},                     -- the blank before the mark stays
  {"(שלום) עולם, שלום", "(םלוע )םולש, םולש"},         -- brackets turn unmirrored
  {"שלום (ישן), עולם", "ןשי( םולש), םלוע"},          -- a bracket before the mark stays
  {"ש\u{200D}ל, ם", "ל\u{200D}ש, ם"},               -- a joiner inside its word
  {"", ""},
} do
  check("run order of " .. case[1], run_order(case[1]), case[2])
end
for _, case in ipairs {
  {",", true}, {".", true}, {":", true}, {"/", true}, {"+", true}, {"-", true},
  {"،", true}, {"7", true}, {"٣", true}, {"۳", true},
  {"!", false}, {";", false}, {"؟", false}, {" ", false}, {"ש", false}, {"a", false},
} do
  check("taken for a number: " .. case[1], tounicode.as_number(utf8.codepoint(case[1])) or false, case[2])
end
local codes = tounicode.codes_of_glyphs({[0x0627] = 3, [0xFE8D] = 3, [0x0644] = 7})
check("code points of a glyph, lowest first", table.concat(codes[3], " "), "1575 65165")
check("code points of a glyph of one", table.concat(codes[7], " "), "1604")

-- Which face each character takes beside babel's choice (linetex-faces.lua).
-- Faces by number: 1 Latin, 2 bold Latin, 3 Greek, 4 Chinese, 5 Japanese,
-- 6 Hebrew; face 7 has no punctuation at all. An item is a character and
-- its face, "~" what babel puts between CJK characters, "_" a blank.
local faces = dofile(arg[1] .. "/linetex-faces.lua")
local function faces_of(items_text)
  local items = {}
  for piece in items_text:gmatch("%S+") do
    if piece == "~" then items[#items + 1] = {soft = true}
    elseif piece == "_" then items[#items + 1] = {}
    else
      local char, face = piece:match("^(.-)(%d)$")
      items[#items + 1] = {char = utf8.codepoint(char), font = tonumber(face), lang = tonumber(face)}
    end
  end
  faces.assign(items, function(face, c) return face ~= 7 end)
  local out = {}
  for _, item in ipairs(items) do
    out[#out + 1] = item.char and utf8.char(item.char) .. item.font or (item.soft and "~" or "_")
  end
  return table.concat(out, " ")
end
for _, case in ipairs {
  -- Japanese: a run with kana takes the kana's face, across babel's breaks.
  {"日4 ~ 本4 ~ 語4 ~ の5 ~ 文4 。4", "日5 ~ 本5 ~ 語5 ~ の5 ~ 文5 。5"},
  {"中4 ~ 文4 。4", "中4 ~ 文4 。4"},             -- no kana: Chinese
  {"中4 _ の5", "中4 _ の5"},                      -- a blank ends the run
  -- Closing marks take the face of the letter before, opening ones of the one after.
  {"ς3 )1 .1 _ (1 ξ3", "ς3 )3 .3 _ (3 ξ3"},
  {"“1 中4 文4 ”1", "“4 中4 文4 ”4"},
  {"x2 ,1 _ (1 x2", "x2 ,1 _ (1 x2"},              -- Latin keeps its marks
  {"ש6 )1", "ש6 )1"},                              -- right to left: left alone
  {"ξ7 )1", "ξ7 )1"},                              -- the face lacks the mark
  {"ξ3 _ )1", "ξ3 _ )1"},                          -- not against the letter
  {"", ""},
} do
  check("faces of " .. case[1], faces_of(case[1]), case[2])
end

cases.finish()
