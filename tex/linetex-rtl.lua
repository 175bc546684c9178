-- linetex-rtl.lua: right-to-left text as the Unicode bidirectional algorithm
-- orders it, for lualatex.
--
-- babel's basic bidi pairs no brackets, and its mirroring swaps characters,
-- so that a reader who copies "(version 3.4)" from Arabic text gets
-- ")version 3.4(". Here a paragraph's (or a box's) characters are given their
-- levels by the algorithm's weak, bracket-pair and neutral rules, the runs
-- are wrapped in LuaTeX's direction nodes, and a mirrored character (a
-- bracket, a guillemet) in a right-to-left run is drawn with its mirror's
-- glyph while the PDF keeps the source's character for copying. A font that
-- HarfBuzz shapes mirrors by itself within a right-to-left run.
--
-- The part that orders (rtl.brackets, rtl.levels) looks at classes alone, so
-- that texlua can test it (tests/lua_rtl_test.lua); rtl.install sets TeX up.

local rtl = {}

-- ---- Brackets ---------------------------------------------------------------

-- The paired brackets of Unicode's BidiBrackets.txt (TeX Live's copy):
-- code point -> {pair = its partner, open = true for an opening bracket}.
function rtl.brackets(text)
  local found = {}
  for code, pair, kind in (text or ""):gmatch("\n(%x+);%s*(%x+);%s*([oc])") do
    found[tonumber(code, 16)] = {pair = tonumber(pair, 16), open = kind == "o"}
  end
  return found
end

-- U+2329 and U+232A are canonically the same as U+3008 and U+3009: they pair
-- with them.
local canonical = {[0x2329] = 0x3008, [0x232A] = 0x3009}

-- ---- Levels -------------------------------------------------------------------

-- The types that count as strong for the neutral and bracket rules.
local function strong(t)
  if t == "l" then return "l" elseif t == "r" or t == "en" or t == "an" then return "r" end
end
local neutral = {on = true, ws = true, s = true, b = true, lri = true, rli = true, fsi = true,
  pdi = true}

-- The levels of a run of characters, given their bidi classes (babel's lower
-- case names: l r al en es et an cs nsm bn b s ws on ...) and the base level
-- (0 left to right, 1 right to left). chars[i] is the character's code point
-- (for brackets), or nil. Explicit embeddings are not kept (linetex's sources
-- have none): their marks and boundary neutrals take the level before them.
-- Isolates count as neutrals.
function rtl.levels(classes, base, chars, brackets)
  local n = #classes
  local e = base % 2 == 0 and "l" or "r"
  local t, kept = {}, {}
  for i = 1, n do
    local c = classes[i]
    if c == "lre" or c == "rle" or c == "lro" or c == "rlo" or c == "pdf" then c = "bn" end
    t[i] = c
    if c ~= "bn" then kept[#kept + 1] = i end
  end
  -- W1 to W7, over the characters that are kept.
  local prev = e
  for _, i in ipairs(kept) do
    if t[i] == "nsm" then t[i] = prev end
    prev = t[i]
  end
  local last_strong = e
  for _, i in ipairs(kept) do
    local c = t[i]
    if c == "en" and last_strong == "al" then t[i] = "an" end
    if c == "l" or c == "r" or c == "al" then last_strong = c end
  end
  for _, i in ipairs(kept) do if t[i] == "al" then t[i] = "r" end end
  for k = 2, #kept - 1 do
    local a, c, b = t[kept[k - 1]], t[kept[k]], t[kept[k + 1]]
    if c == "es" and a == "en" and b == "en" then t[kept[k]] = "en"
    elseif c == "cs" and a == b and (a == "en" or a == "an") then t[kept[k]] = a end
  end
  local k = 1
  while k <= #kept do
    if t[kept[k]] == "et" then
      local j = k
      while j <= #kept and t[kept[j]] == "et" do j = j + 1 end
      local next_en = j <= #kept and t[kept[j]] == "en"
      local prev_en = k > 1 and t[kept[k - 1]] == "en"
      if next_en or prev_en then
        for m = k, j - 1 do t[kept[m]] = "en" end
      end
      k = j
    else
      k = k + 1
    end
  end
  for _, i in ipairs(kept) do
    local c = t[i]
    if c == "es" or c == "et" or c == "cs" then t[i] = "on" end
  end
  last_strong = e
  for _, i in ipairs(kept) do
    local c = t[i]
    if c == "en" and last_strong == "l" then t[i] = "l" end
    if c == "l" or c == "r" then last_strong = c end
  end
  -- N0: brackets that pair (BD16) take the direction of what they enclose.
  if chars and brackets then
    local stack, pairs = {}, {}
    for k, i in ipairs(kept) do
      local b = chars[i] and brackets[chars[i]]
      if b and t[i] == "on" then
        if b.open then
          if #stack == 63 then break end
          stack[#stack + 1] = {k = k, close = canonical[b.pair] or b.pair}
        else
          local me = canonical[chars[i]] or chars[i]
          for s = #stack, 1, -1 do
            if stack[s].close == me then
              pairs[#pairs + 1] = {stack[s].k, k}
              for _ = s, #stack do stack[#stack] = nil end
              break
            end
          end
        end
      end
    end
    table.sort(pairs, function(a, b) return a[1] < b[1] end)
    for _, p in ipairs(pairs) do
      local inside_e, inside_other = false, false
      for k = p[1] + 1, p[2] - 1 do
        local s = strong(t[kept[k]])
        if s == e then inside_e = true elseif s then inside_other = true end
      end
      local set
      if inside_e then
        set = e
      elseif inside_other then
        local before = e
        for k = p[1] - 1, 1, -1 do
          local s = strong(t[kept[k]])
          if s then before = s; break end
        end
        set = before ~= e and before or e
      end
      if set then
        for _, k in ipairs {p[1], p[2]} do
          t[kept[k]] = set
          -- Marks on a bracket follow it.
          local m = k + 1
          while m <= #kept and classes[kept[m]] == "nsm" do t[kept[m]] = set; m = m + 1 end
        end
      end
    end
  end
  -- N1, N2: a run of neutrals between two of one direction takes it, else
  -- the base direction.
  k = 1
  while k <= #kept do
    if neutral[t[kept[k]]] then
      local j = k
      while j <= #kept and neutral[t[kept[j]]] do j = j + 1 end
      local before = k > 1 and strong(t[kept[k - 1]]) or e
      local after = j <= #kept and strong(t[kept[j]]) or e
      local set = before == after and before or e
      for m = k, j - 1 do t[kept[m]] = set end
      k = j
    else
      k = k + 1
    end
  end
  -- I1, I2.
  local levels, level = {}, base
  for i = 1, n do
    local c = t[i]
    if c == "bn" then
      levels[i] = level
    else
      if base % 2 == 0 then
        level = base + (c == "r" and 1 or (c == "an" or c == "en") and 2 or 0)
      else
        level = base + ((c == "l" or c == "an" or c == "en") and 1 or 0)
      end
      levels[i] = level
    end
  end
  return levels
end

-- The base level of a run by its first strong character (RLM and LRM count:
-- a paragraph that begins with U+200F is right to left), or nil when it has
-- none.
function rtl.first_strong(classes)
  for _, c in ipairs(classes) do
    if c == "l" then return 0 elseif c == "r" or c == "al" then return 1 end
  end
end

-- ---- Setting TeX up ------------------------------------------------------------

function rtl.install()
  local chars, ranges = Babel.characters, Babel.ranges
  local GLYPH, DISC, GLUE, DIR = node.id("glyph"), node.id("disc"), node.id("glue"), node.id("dir")
  local HLIST, LOCAL_PAR, MATH = node.id("hlist"), node.id("local_par"), node.id("math")
  local brackets = rtl.brackets("\n" .. (function()
    local path = kpse.find_file("BidiBrackets.txt")
    local file = path and io.open(path, "rb")
    local text = file and file:read("a") or ""
    if file then file:close() end
    return text
  end)())
  if not next(brackets) then  -- the pairs that matter most, without TeX Live's file
    for _, p in ipairs {{0x28, 0x29}, {0x5B, 0x5D}, {0x7B, 0x7D}} do
      brackets[p[1]] = {pair = p[2], open = true}
      brackets[p[2]] = {pair = p[1], open = false}
    end
  end
  local class = linetex.bidi_classes(chars, ranges)
  -- Whether HarfBuzz shapes a font (it mirrors in a right-to-left run itself).
  local shaped = {}
  local function harf(fid)
    local s = shaped[fid]
    if s == nil then
      local f = fid > 0 and font.getfont(fid)
      local mode = f and f.properties and f.properties.mode
      s = mode == "harf" or mode == "plug"
      shaped[fid] = s
    end
    return s
  end
  local has = {}
  local function font_has(fid, c)
    local set = has[fid]
    if not set then
      set = {}
      local f = font.getfont(fid)
      for code in pairs(f and f.characters or {}) do set[code] = true end
      has[fid] = set
    end
    return set[c]
  end
  local function new_dir(d)
    local n = node.new(DIR)
    n.dir = d
    return n
  end

  -- Orders the nodes of HEAD from FIRST to LAST (the whole list without them)
  -- from BASE (0 or 1); returns the new head, or nil when they hold direction
  -- nodes of their own.
  function rtl.order(head, base, first, last)
    local items, classes, codes = {}, {}, {}
    local inmath, any_rtl = false, false
    local n = first or head
    while n do
      local c
      if n.id == GLYPH then
        c = n.char
      elseif n.id == DISC and n.replace and n.replace.id == GLYPH then
        c = n.replace.char
      end
      local k = #items + 1
      items[k] = n
      if n.id == DIR then
        return nil
      elseif n.id == MATH then
        inmath = n.subtype == 0
        classes[k] = "on"
      elseif inmath then
        classes[k] = "bn"
      elseif c then
        local d = class(c)
        classes[k] = d
        codes[k] = c
        any_rtl = any_rtl or d == "r" or d == "al" or d == "an"
      elseif n.id == GLUE then
        classes[k] = "ws"
      else
        classes[k] = "bn"
      end
      if n == last then break end
      n = n.next
    end
    -- Left-to-right text with nothing right to left in it stays as it is.
    if base == 0 and not any_rtl then return head end
    local levels = rtl.levels(classes, base, codes, brackets)
    -- A mirrored character in a right-to-left run, in a font that is not
    -- shaped: its mirror's glyph, its own character in the PDF's text.
    for k, g in ipairs(items) do
      if levels[k] % 2 == 1 and g.id == GLYPH then
        local m = chars[g.char] and chars[g.char].m
        local props = m and node.getproperty(g) or {}
        -- (once: a glyph ordered again keeps the glyph it was given)
        if m and not props.linetex_mirrored and not harf(g.font) and font_has(g.font, m) then
          props.linetex_mirrored = true
          props.luaotfload_startactualtext = string.format("%04X", g.char)
          props.luaotfload_endactualtext = true
          node.setproperty(g, props)
          g.char = m
        end
      end
    end
    -- Each run above LEVEL (from K to J) in a direction node; inside it, the
    -- runs above the next level in the other direction.
    local function wrap(k, j, level)
      while k <= j do
        if levels[k] > level then
          local q = k
          while q < j and levels[q + 1] > level do q = q + 1 end
          local d = level % 2 == 0 and "TRT" or "TLT"
          head = node.insert_before(head, items[k], new_dir("+" .. d))
          head = node.insert_after(head, items[q], new_dir("-" .. d))
          wrap(k, q, level + 1)
          k = q + 1
        else
          k = k + 1
        end
      end
    end
    wrap(1, #items, base)
    return head
  end

  -- The first and last node of a list that prints a character.
  local function text_span(head)
    local first, last
    for n in node.traverse(head) do
      if n.id == GLYPH or (n.id == DISC and n.replace) then first = first or n; last = n end
    end
    return first, last
  end
  local function base_of(first, last)
    local classes = {}
    for n in node.traverse(first) do
      if n.id == GLYPH then classes[#classes + 1] = class(n.char) end
      if n == last then break end
    end
    return rtl.first_strong(classes)
  end
  local function fills(from, to)
    local found = {}
    local n = from
    while n and n ~= to do
      if n.id == GLUE and n.stretch_order > 0 and n.stretch ~= 0 then found[#found + 1] = n end
      n = n.next
    end
    return found
  end

  -- A table cell whose first strong character runs against the table (right
  -- to left in a left-to-right document, or the other way) is set in its own
  -- direction between the column's rules, and starts where its text does:
  -- the fill glue that the column puts after the text goes before it.
  local boxdir
  local function cell(head)
    local first, last = text_span(head)
    local base = first and base_of(first, last)
    if not base or base == (boxdir == "TRT" and 1 or 0) then return nil end
    local d = base == 1 and "TRT" or "TLT"
    head = node.insert_before(head, first, new_dir("+" .. d))
    local open = first.prev
    head = node.insert_after(head, last, new_dir("-" .. d))
    local close = last.next
    head = rtl.order(head, base, first, last) or head
    if #fills(head, open) == 0 then
      for _, g in ipairs(fills(close, nil)) do
        head = node.remove(head, g)
        head = node.insert_before(head, open, g)
      end
    end
    return head
  end

  -- A heading's number (the box that a paragraph begins with and hangs from,
  -- its gap last) runs the way the heading does: in a right-to-left heading
  -- the number stands at the right, the gap between it and the text.
  local function hanging_box(head, base)
    local n = head.next
    local d = base == 1 and "TRT" or "TLT"
    if n and n.id == HLIST and tex.hangindent > 0 and n.width == tex.hangindent
        and n.head and text_span(n.head) then
      if n.dir ~= d then
        n.dir = d
        n.head = rtl.order(n.head, base) or n.head
      end
      -- LuaTeX hangs a paragraph from the side where the document's lines
      -- start, whatever the paragraph's own direction: in a heading that runs
      -- the other way, from the other side, so that the lines after the first
      -- stand under its text.
      if base ~= (tex.bodydir == "TRT" and 1 or 0) then tex.hangindent = -n.width end
    end
  end

  -- babel calls Babel.bidi for every paragraph and box (before the fonts
  -- are applied); the group of a box is known from the callback before it.
  local group
  luatexbase.add_to_callback("hpack_filter", function(head, g, size, kind, d)
      group, boxdir = g, d or tex.textdir
      return true
    end,
    "linetex.rtl.group", 1)
  local babel_bidi = Babel.bidi
  local ATDIR = Babel.attr_dir
  Babel.bidi = function(head, ispar, hdir)
    if not head then return head end
    local par = head.id == LOCAL_PAR
    if not par and group == "align_set" then
      local done = cell(head)
      if done then return done end
    end
    local base
    local a = node.get_attribute(head, ATDIR)
    if a then
      base = (a % 3 == 0) and 0 or 1
    else
      base = hdir == "TRT" and 1 or 0
    end
    if par then hanging_box(head, base) end
    -- babel's own ordering for a list that holds direction nodes already.
    return rtl.order(head, base) or babel_bidi(head, ispar, hdir)
  end
end

return rtl
