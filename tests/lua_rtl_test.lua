-- The order of right-to-left text (linetex-rtl.lua) from bidi classes alone,
-- under texlua:
--   texlua tests/lua_rtl_test.lua TEXDIR
-- TEXDIR holds linetex-rtl.lua. Prints each failed case; the status says
-- whether any did.

local rtl = dofile(arg[1] .. "/linetex-rtl.lua")
local cases = dofile((arg[0]:match("^(.*)[/\\]") or ".") .. "/lua_cases.lua")
local check = cases.check

local brackets = rtl.brackets([[
# BidiBrackets.txt, in its own form
0028; 0029; o # LEFT PARENTHESIS
0029; 0028; c # RIGHT PARENTHESIS
005B; 005D; o # LEFT SQUARE BRACKET
005D; 005B; c # RIGHT SQUARE BRACKET
2329; 232A; o # LEFT-POINTING ANGLE BRACKET
232A; 2329; c # RIGHT-POINTING ANGLE BRACKET
3008; 3009; o # LEFT ANGLE BRACKET
3009; 3008; c # RIGHT ANGLE BRACKET
]])
check("brackets read", brackets[0x28] and brackets[0x28].pair, 0x29)
check("an opening bracket", brackets[0x5B] and brackets[0x5B].open, true)
check("a closing bracket", brackets[0x5D] and brackets[0x5D].open, false)
check("no bracket", brackets[0x3C], nil)
check("no file", next(rtl.brackets(nil)), nil)

-- A case: its classes one a word ("(" and so on stand for the bracket, of
-- class on), the base level, the levels it must get.
local bracket_chars = {["("] = 0x28, [")"] = 0x29, ["["] = 0x5B, ["]"] = 0x5D,
  ["<"] = 0x2329, [">"] = 0x3009}
local function levels(text, base)
  local classes, chars = {}, {}
  for word in text:gmatch("%S+") do
    classes[#classes + 1] = bracket_chars[word] and "on" or word
    chars[#classes] = bracket_chars[word]
  end
  return table.concat(rtl.levels(classes, base, chars, brackets), " ")
end
for _, case in ipairs {
  {"", 0, ""},
  {"l l ws l", 0, "0 0 0 0"},
  {"r r ws r", 1, "1 1 1 1"},
  -- Right to left inside left to right: the blank between stays outside.
  {"l ws r r", 0, "0 0 1 1"},
  -- Left to right and numbers inside right to left.
  {"r ws l ws en", 1, "1 1 2 2 2"},
  -- "... اليوم (version 3.4)." in Arabic: the pair takes the paragraph's
  -- direction (the text before it is right to left), the full stop too.
  {"al ws ( l ws en cs en ) cs", 1, "1 1 1 2 2 2 2 2 1 1"},
  -- "שלום (abc) def.": without pairing the closing bracket would go with
  -- the Latin words around it.
  {"r ws ( l ) ws l cs", 1, "1 1 1 2 1 1 2 1"},
  -- The text inside matches the paragraph: the pair takes it.
  {"l ( r l ) r", 0, "0 0 1 0 0 1"},
  -- Only the opposite direction inside and before: the pair takes that.
  {"l ( l ) r", 1, "2 2 2 2 1"},
  -- An opening bracket with no partner, a closing one with none.
  {"r ( l", 1, "1 1 2"},
  {"r ) l", 1, "1 1 2"},
  -- Pairs in pairs; a bracket closes only its own kind.
  {"r ( [ l ] ) r", 1, "1 1 1 2 1 1 1"},
  {"r ( l ] ) r", 1, "1 1 2 1 1 1"},
  -- U+2329 pairs with U+3009 (the same character canonically).
  {"r < l > r", 1, "1 1 2 1 1"},
  -- A mark on a bracket follows it.
  {"r ws ( nsm l ) r", 1, "1 1 1 1 2 1 1"},
  -- Arabic letters make the numbers after them Arabic numbers.
  {"al ws en", 0, "1 1 2"},
  {"l ws en", 0, "0 0 0"},
  {"r ws en", 0, "1 1 2"},
  -- A number's separators and signs: 3.4, 1,000, $5 and 5% right to left.
  {"r ws en cs en", 1, "1 1 2 2 2"},
  {"r ws et en ws en et", 1, "1 1 2 2 1 2 2"},
  {"r ws en es en", 1, "1 1 2 2 2"},
  -- A separator between two words is a neutral.
  {"r cs r", 0, "1 1 1"},
  {"l cs r", 0, "0 0 1"},
  -- Nodes that print nothing take the level before them.
  {"r bn r", 0, "1 1 1"},
  {"bn r", 0, "0 1"},
  {"l bn r", 0, "0 0 1"},
  -- Embedding marks are not kept.
  {"r rle l pdf", 0, "1 1 0 0"},
  -- A non-spacing mark takes its letter's direction.
  {"r nsm l nsm", 0, "1 1 0 0"},
  -- Isolates and segment separators are neutrals.
  {"r lri r", 0, "1 1 1"},
  {"r s l", 0, "1 0 0"},
} do
  check(string.format("levels of %q from %d", case[1], case[2]), levels(case[1], case[2]), case[3])
end

-- The direction of a paragraph: its first strong character; an RLM is one.
for _, case in ipairs {
  {{}, nil},
  {{"ws", "en", "on"}, nil},
  {{"ws", "l", "r"}, 0},
  {{"on", "r", "l"}, 1},
  {{"al"}, 1},
  {{"en", "al", "l"}, 1},
} do
  check("first strong of " .. table.concat(case[1], " "), rtl.first_strong(case[1]), case[2])
end

cases.finish()
