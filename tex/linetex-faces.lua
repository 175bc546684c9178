-- linetex-faces.lua: which face each character of a script's text is set in,
-- for lualatex. linetex.sty loads it (linetex.load "linetex-faces") when the
-- document holds a script beside Latin.
--
-- babel gives every letter the face of its script and leaves the characters
-- that belong to no script (punctuation, quotes, brackets) in the Latin face.
-- Here, right after babel and before the faces shape the text:
--   * punctuation that stands against a script's letters takes that
--     script's face, where the face has it: an opening mark (bracket, quote)
--     the face of the letter after it, any other the face of the letter
--     before it; so the quotes around Chinese are the Chinese face's
--     full-width ones;
--   * the Chinese characters (and CJK punctuation) of a run of text that
--     holds kana are Japanese and take the face of its kana.
-- Right-to-left text keeps its punctuation where it is: the direction of its
-- neutrals is settled elsewhere. Nothing here touches TeX until set(), so
-- that texlua can test faces.assign (tests/lua_test.lua).

local faces = {}

-- Marks that open what follows them; every other mark below closes or
-- follows what stands before it.
faces.opening = {}
for _, c in ipairs({0x28, 0x5B, 0x7B, 0xA1, 0xAB, 0xBF, 0x2018, 0x201A, 0x201C, 0x201E, 0x2039}) do
  faces.opening[c] = true
end
faces.closing = {}
for _, c in ipairs({0x21, 0x22, 0x25, 0x27, 0x29, 0x2A, 0x2C, 0x2E, 0x2F, 0x3A, 0x3B, 0x3F,
                    0x5D, 0x7D, 0xBB, 0x2019, 0x201D, 0x203A, 0x2026}) do
  faces.closing[c] = true
end

local in_ranges = assert(linetex, "linetex.lua is loaded before linetex-faces.lua").in_ranges
local right_to_left = {{0x0590, 0x08FF}, {0xFB1D, 0xFDFF}, {0xFE70, 0xFEFF}}
local kana = {{0x3040, 0x30FF}, {0x31F0, 0x31FF}, {0xFF66, 0xFF9F}}
-- Characters of Chinese and Japanese text, its own punctuation among them.
local cjk = {{0x3000, 0x30FF}, {0x31F0, 0x31FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF},
             {0xF900, 0xFAFF}, {0xFF00, 0xFFEF}, {0x20000, 0x3FFFF}}

function faces.is_kana(c) return in_ranges(c, kana) end
function faces.is_cjk(c) return in_ranges(c, cjk) end
function faces.is_right_to_left(c) return in_ranges(c, right_to_left) end

-- A letter of a script's own face: beyond Latin (and the symbols), not right
-- to left, and in another face than the mark beside it.
local latin_or_symbol = {{0x0000, 0x036F}, {0x1E00, 0x1EFF}, {0x2000, 0x2BFF}, {0x2C60, 0x2C7F},
                         {0xA720, 0xA7FF}, {0xFB00, 0xFB06}}
local function script_letter(item, mark)
  return item and item.char and item.font ~= mark.font and not faces.opening[item.char]
    and not faces.closing[item.char] and not in_ranges(item.char, latin_or_symbol)
    and not faces.is_right_to_left(item.char)
end

-- The faces of a list of items, one for each node of a paragraph or box: a
-- glyph as {char =, font =, lang =}, {soft = true} for what babel puts between
-- CJK characters (penalties, kerns, empty glue), {} for anything else. Sets
-- the items' font and lang; has(font, char) says whether a face has a glyph.
function faces.assign(items, has)
  -- Japanese: each run of CJK characters that holds kana is set in the face
  -- (and language) of its kana.
  local run, kana_item = {}, nil
  local function close_run()
    if kana_item then
      for _, g in ipairs(run) do g.font, g.lang = kana_item.font, kana_item.lang end
    end
    run, kana_item = {}, nil
  end
  for _, item in ipairs(items) do
    if item.char and faces.is_cjk(item.char) then
      run[#run + 1] = item
      if not kana_item and faces.is_kana(item.char) then kana_item = item end
    elseif not item.soft then
      close_run()
    end
  end
  close_run()
  -- Closing marks follow the letter before them (a run of marks, "ξένος).",
  -- follows it as a whole); opening ones the letter after them.
  local moved = {}
  for i = 2, #items do
    local item, before = items[i], items[i - 1]
    if item.char and faces.closing[item.char] and before.char
        and (moved[before] or script_letter(before, item)) and has(before.font, item.char) then
      item.font = before.font
      moved[item] = true
    end
  end
  for i = #items - 1, 1, -1 do
    local item, after = items[i], items[i + 1]
    if item.char and faces.opening[item.char] and after.char
        and (moved[after] or script_letter(after, item)) and has(after.font, item.char) then
      item.font = after.font
      moved[item] = true
    end
  end
end

-- The faces of one list of nodes (a paragraph before it is broken, or a box).
function faces.apply(head)
  local glyph, glue, kern, penalty = node.id("glyph"), node.id("glue"), node.id("kern"), node.id("penalty")
  local items, glyphs = {}, {}
  for n in node.traverse(head) do
    local item
    if n.id == glyph then
      item = {char = n.char, font = n.font, lang = n.lang}
      glyphs[item] = n
    elseif n.id == penalty or n.id == kern or (n.id == glue and n.width == 0) then
      item = {soft = true}
    else
      item = {}
    end
    items[#items + 1] = item
  end
  faces.assign(items, function(face, c)
    local data = fonts.hashes.identifiers[face]
    return data and data.characters and data.characters[c] ~= nil
  end)
  for item, n in pairs(glyphs) do
    n.font, n.lang = item.font, item.lang
  end
  return head
end

-- Run right after babel has given the letters their faces, before the faces
-- shape the text.
function faces.set()
  linetex.before_fonts("pre_linebreak_filter", faces.apply, "linetex.faces", "Babel.pre_otfload_v")
  linetex.before_fonts("hpack_filter", faces.apply, "linetex.faces", "Babel.pre_otfload_h")
end

return faces
