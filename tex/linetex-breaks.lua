-- linetex-breaks.lua: where lines of Japanese, Chinese and Thai text break,
-- and the gap between ideographs or kana and Latin letters, on top of babel's
-- line breaking.
--
-- babel breaks between any two ideographs or kana, and keeps closing
-- punctuation off the start of a line and opening punctuation off its end,
-- by its table of line-breaking classes (Babel.cjk_class). Small kana and the
-- prolonged sound mark are missing from that table, so a line could start
-- with one: here they never start a line, as JIS X 4051 has it. A Latin
-- letter or digit right beside an ideograph or kana stands a quarter em from
-- it (JIS X 4051's gap between Japanese and Western text; Chinese sets it
-- too); the gap stretches to half an em, shrinks to an eighth, and a line may
-- break there unless a small kana follows.
--
-- Thai breaks between words, found in a dictionary (linetex-thai.lua), not
-- where TeX's Thai patterns put their breaks, which cut words apart.
--
-- linetex.sty calls setup() once the scripts are set up. The tests of which
-- characters these are (tests/lua_test.lua) load this file under texlua,
-- which has no node library: nothing here touches TeX until setup().

local breaks = {}
local thai -- linetex-thai.lua, loaded when a document holds Thai

-- Small kana (hiragana, katakana, the phonetic extensions, half-width, the
-- small kana extension) and the prolonged sound marks: {first, last, step}.
breaks.nonstarters = {
  {0x3041, 0x3049, 2}, {0x3063, 0x3063, 1}, {0x3083, 0x3087, 2}, {0x308E, 0x308E, 1},
  {0x3095, 0x3096, 1}, {0x30A1, 0x30A9, 2}, {0x30C3, 0x30C3, 1}, {0x30E3, 0x30E7, 2},
  {0x30EE, 0x30EE, 1}, {0x30F5, 0x30F6, 1}, {0x30FC, 0x30FC, 1}, {0x31F0, 0x31FF, 1},
  {0xFF67, 0xFF70, 1}, {0x1B132, 0x1B132, 1}, {0x1B150, 0x1B152, 1}, {0x1B155, 0x1B155, 1},
  {0x1B164, 0x1B167, 1},
}

-- Puts them in babel's table of classes as nonstarters ("ns": no break
-- before one, a break after it as after any kana).
function breaks.add_nonstarters(classes)
  for _, range in ipairs(breaks.nonstarters) do
    for c = range[1], range[2], range[3] do
      classes[c] = {c = "ns"}
    end
  end
end

-- An ideograph or a kana letter (no punctuation).
function breaks.ideographic(c)
  return (c >= 0x3041 and c <= 0x30FF and c ~= 0x30A0 and c ~= 0x30FB)
      or (c >= 0x3400 and c <= 0x4DBF) or (c >= 0x4E00 and c <= 0x9FFF)
      or (c >= 0xF900 and c <= 0xFAFF) or (c >= 0x20000 and c <= 0x3FFFF)
end

-- A Latin, Greek or Cyrillic letter, or a digit.
function breaks.western(c)
  return (c >= 0x30 and c <= 0x39) or (c >= 0x41 and c <= 0x5A) or (c >= 0x61 and c <= 0x7A)
      or (c >= 0xC0 and c <= 0x24F and c ~= 0xD7 and c ~= 0xF7)
      or (c >= 0x370 and c <= 0x52F)
end

-- Whether characters A and B, side by side, stand a gap apart: "break"
-- where a line may break in the gap, "keep" where it may not (before a
-- character that START, by babel's classes, says no line starts with: a
-- small kana), nil for no gap.
function breaks.gap_between(a, b, start)
  if breaks.western(a) and breaks.ideographic(b) then
    return start(b) and "break" or "keep"
  elseif breaks.ideographic(a) and breaks.western(b) then
    return "break"
  end
  return nil
end

-- Under lualatex, once babel has set the scripts up: the breaks of Chinese
-- and Japanese when babel breaks them between characters, and of Thai when
-- the document holds it (THAI).
function breaks.setup(codeblock_name, thai)
  if thai then breaks.setup_thai() end
  if not (Babel and Babel.cjk_enabled and Babel.cjk_class and Babel.linebreaking) then
    return
  end
  local classes = Babel.cjk_class
  breaks.add_nonstarters(classes)
  local function start(c) return classes[c].c == "I" end
  local codeblock = luatexbase.registernumber(codeblock_name)
  local GLYPH, GLUE, PENALTY = node.id("glyph"), node.id("glue"), node.id("penalty")
  local SPACESKIP = 13 -- the glue babel puts between two characters where a line may break

  -- Babel's glue between the two letters (a break, with no width) becomes
  -- the gap; else a glue is put in, and a penalty before it where a line may
  -- not break. The em is the size of the letter after.
  local function gap(head, after, glue, kind)
    local f = font.getfont(after.font)
    local em = f and f.size or tex.sp("10pt")
    if not glue then
      glue = node.new(GLUE, SPACESKIP)
      head = node.insert_before(head, after, glue)
      if kind == "keep" then
        local penalty = node.new(PENALTY)
        penalty.penalty = 10000
        head = node.insert_before(head, glue, penalty)
      end
    end
    node.setglue(glue, em // 4, em // 4, em // 8)
    return head
  end

  -- Run in babel's hyphenate callback, after its own breaks between
  -- characters: verbatim lines (the codeblock attribute) keep their columns.
  Babel.linebreaking.add_after(function(head)
    local prev, glue
    for n in node.traverse(head) do
      if n.id == GLYPH then
        local kind = prev and not node.has_attribute(n, codeblock)
          and breaks.gap_between(prev.char, n.char, start)
        if kind then
          head = gap(head, n, glue, kind)
        end
        prev, glue = n, nil
      elseif n.id == GLUE and n.subtype == SPACESKIP and n.width == 0 and prev and not glue then
        glue = n
      elseif not (n.id == PENALTY and prev and not glue) then
        prev, glue = nil, nil
      end
    end
    return head
  end)
end

-- libthai's dictionary: in the folder LIBTHAI_DICTDIR names, as for libthai
-- itself, else where Debian (or a build of libthai under /usr/local) puts it.
function breaks.thai_trie()
  local places = {"/usr/share/libthai/thbrk.tri", "/usr/local/share/libthai/thbrk.tri"}
  if os.getenv("LIBTHAI_DICTDIR") then places = {os.getenv("LIBTHAI_DICTDIR") .. "/thbrk.tri"} end
  for _, place in ipairs(places) do
    local file = io.open(place, "rb")
    if file then
      local trie = thai.read_trie(file:read("a"))
      file:close()
      if trie then return trie end
    end
  end
  return nil
end

-- In babel's hyphenate callback, after TeX's Thai patterns and before babel
-- turns their breaks into glue: each run of Thai letters keeps the breaks
-- between its words and no other.
function breaks.setup_thai()
  thai = thai or dofile(kpse.find_file("linetex-thai.lua", "tex"))
  local trie = breaks.thai_trie()
  if not trie then
    tex.print("\\PackageWarningNoLine{linetex}{No Thai dictionary is installed (Debian:\\MessageBreak"
      .. " libthai-data): Thai lines break where TeX's\\MessageBreak patterns say, inside words too}")
    return
  end
  if not (Babel and Babel.linebreaking) then return end
  local GLYPH, DISC, REGULAR = node.id("glyph"), node.id("disc"), 3
  local function is_thai(n) return n.id == GLYPH and n.char >= 0x0E01 and n.char <= 0x0E5B end
  local function run(head, first)
    local glyphs, chars, n = {}, {}, first
    while n and (is_thai(n) or (n.id == DISC and n.subtype == REGULAR and n.next and is_thai(n.next))) do
      local after = n.next
      if n.id == DISC then
        head = node.remove(head, n)
        node.free(n)
      else
        glyphs[#glyphs + 1], chars[#chars + 1] = n, n.char
      end
      n = after
    end
    for _, i in ipairs(thai.breaks(trie, chars)) do
      head = node.insert_before(head, glyphs[i], node.new(DISC, REGULAR))
    end
    return head, n
  end
  Babel.linebreaking.add_after(function(head)
    local n = head
    while n do
      if is_thai(n) then head, n = run(head, n) else n = n.next end
    end
    return head
  end)
end

return breaks
