-- linetex-tounicode.lua: what a reader copies from the PDF is what the source
-- holds, for the text that HarfBuzz shapes (linetex.sty loads it under
-- lualatex and calls setup once the fonts' loader is there).
--
-- Two things stand between the glyphs on a page and the characters a reader
-- copies from it.
--
-- The PDF's character map of each font, one entry a glyph. A font draws some
-- characters with one glyph: Noto Naskh Arabic alef (U+0627) and its isolated
-- presentation form (U+FE8D), WenQuanYi U+4E86 and the compatibility
-- ideograph U+F9BA. luaotfload gives a glyph the characters it stood for where
-- it was first shaped (and an /ActualText span wherever it later stands for
-- others), but writes that into one font of the several that share a PDF font
-- (the same face at the same size, loaded again for each script and
-- language); LuaTeX takes the entry from whichever of them used the glyph
-- first, where it is still the last code point of the face's own cmap: U+FE8D,
-- U+F9BA. So every font that shares the PDF font is given each glyph's first
-- use, and a glyph that stood only inside larger clusters the lowest of its
-- code points: the letter, not a presentation form or compatibility ideograph.
--
-- The order of a word's characters. A reader finds each glyph's characters at
-- the glyph's place and orders them by those places. Where glyphs overlap
-- (Arabic joins them, marks stand above and below, a vowel sign stands before
-- its consonant) or one glyph stands for several characters, a word comes back
-- out of order, broken by blanks, its letters scattered over the line, joiners
-- (ZWJ, ZWNJ) lost. So each word of the scripts shaped here is one /ActualText
-- span of its characters, which a reader lays out over the word's width from
-- left to right: a right-to-left word's characters are given in the order they
-- stand on the page, and the reader orders them right to left again, as it
-- does the glyphs.
--
-- Punctuation between right-to-left words. A reader (pdftotext) orders a
-- line of a left-to-right page by the places of its words and turns round
-- each stretch of right-to-left letters between the characters it takes for
-- parts of numbers (digits and , . : / + - and the Arabic comma), which keep
-- their places: "שלום, עולם", set right to left with a comma between its
-- words, comes back as "עולם ,שלום" however its words are spanned. So a
-- right-to-left run in left-to-right text that holds such punctuation is
-- one span (tounicode.run_order): a reader finds the source's order in it,
-- and sees the run as one piece, no longer word by word. A run broken over
-- lines is a span on each line, made once the paragraph is broken.

local tounicode = {}

-- The direction of a character's script, among those whose words are spans:
-- "r" right to left (Hebrew, Arabic, Syriac, Thaana, NKo and their kin), "l"
-- left to right (the Indic scripts, Thai, Lao, Tibetan, Myanmar, Khmer), "j" a
-- joiner (either), nil any other (a word of Latin, Greek, Cyrillic or CJK
-- letters copies right glyph by glyph). The digits and punctuation of the
-- right-to-left blocks are not letters that a reader turns round with the
-- word: they stand alone.
local rtl_not_letters = {
  {0x0600, 0x060F}, {0x061B, 0x061F}, {0x0660, 0x066D}, {0x06D4, 0x06D4},
  {0x06DD, 0x06DE}, {0x06E9, 0x06E9}, {0x06F0, 0x06F9}, {0x05BE, 0x05BE},
  {0x05C0, 0x05C0}, {0x05C3, 0x05C3}, {0x05C6, 0x05C6}, {0x05F3, 0x05F4},
  {0x07C0, 0x07C9}, {0xFD3E, 0xFD3F}, {0xFE70, 0xFE70}}

function tounicode.direction(c)
  if c == 0x200C or c == 0x200D then return "j" end
  if (c >= 0x0590 and c <= 0x08FF) or (c >= 0xFB1D and c <= 0xFDFF)
      or (c >= 0xFE70 and c <= 0xFEFF) or (c >= 0x10800 and c <= 0x10FFF)
      or (c >= 0x1E800 and c <= 0x1EFFF) then
    for _, range in ipairs(rtl_not_letters) do
      if c >= range[1] and c <= range[2] then return nil end
    end
    return "r"
  end
  if (c >= 0x0900 and c <= 0x109F) or (c >= 0x1780 and c <= 0x17FF)
      or (c >= 0x1CD0 and c <= 0x1CFF) or (c >= 0xA8E0 and c <= 0xA8FF) then
    return "l"
  end
  return nil
end

-- The direction of a glyph's characters (TEXT, UTF-8): "" for joiners alone
-- or no characters (a glyph inside a cluster whose first glyph carries them),
-- nil when they are not all of one direction among the scripts above.
function tounicode.direction_of(text)
  local dir = ""
  for _, c in utf8.codes(text) do
    local d = tounicode.direction(c)
    if not d then return nil end
    if d ~= "j" then
      if dir ~= "" and dir ~= d then return nil end
      dir = d
    end
  end
  return dir
end

-- A code point as UTF-16 in hexadecimal, as the PDF's text strings take it.
function tounicode.utf16(code)
  if code < 0x10000 then return string.format("%04X", code) end
  code = code - 0x10000
  return string.format("%04X%04X", 0xD800 + (code >> 10), 0xDC00 + (code & 0x3FF))
end

-- The marks that open a span of CODES (in the source's order): backward, as
-- a right-to-left word stands on the page.
function tounicode.span_open(codes, backward)
  local out = {}
  for i = 1, #codes do
    out[i] = tounicode.utf16(codes[backward and #codes + 1 - i or i])
  end
  return "/Span<</ActualText<FEFF" .. table.concat(out) .. ">>>BDC"
end

-- Whether a reader takes C for part of a number, and so keeps its place
-- among right-to-left letters (see above).
local number_marks = {[0x2B] = true, [0x2C] = true, [0x2D] = true, [0x2E] = true, [0x2F] = true,
  [0x3A] = true, [0x060C] = true}
function tounicode.as_number(c)
  return number_marks[c] or (c >= 0x30 and c <= 0x39) or (c >= 0x0660 and c <= 0x0669)
    or (c >= 0x06F0 and c <= 0x06F9)
end

-- The characters of a span over a right-to-left run whose CODES (in the
-- source's order) hold such marks, as a reader that turns round each stretch
-- of right-to-left letters between them gives the source back: each stretch
-- from a right-to-left letter to the last before the next mark turned round,
-- the marks and what stands between them and the letters in place. (That
-- reader's stretch begins with a letter: what stands after the last letter,
-- a blank or a bracket before a mark, it puts before the stretch.)
function tounicode.run_order(codes)
  local out, i = {}, 1
  while i <= #codes do
    if tounicode.direction(codes[i]) == "r" then
      local last, j = i, i
      while j <= #codes and not tounicode.as_number(codes[j]) do
        if tounicode.direction(codes[j]) == "r" then last = j end
        j = j + 1
      end
      for k = last, i, -1 do out[#out + 1] = codes[k] end
      i = last + 1
    else
      out[#out + 1] = codes[i]
      i = i + 1
    end
  end
  return out
end

-- A face's glyphs and the code points its cmap gives each, lowest first, from
-- its table of code point to glyph.
function tounicode.codes_of_glyphs(unicodes)
  local found = {}
  for code, gid in next, unicodes do
    local list = found[gid]
    if list then list[#list + 1] = code else found[gid] = {code} end
  end
  for _, list in next, found do table.sort(list) end
  return found
end

-- ---- Under lualatex ---------------------------------------------------------

function tounicode.setup()
  local direct = node.direct
  local getid, getnext, getprev, getchar = direct.getid, direct.getnext, direct.getprev, direct.getchar
  local getfield, setfield, getsubtype = direct.getfield, direct.setfield, direct.getsubtype
  local setlink, setprev, setnext = direct.setlink, direct.setprev, direct.setnext
  local insert_before, insert_after, new_node = direct.insert_before, direct.insert_after, direct.new
  local properties = direct.get_properties_table()
  local GLYPH, KERN, DIR, LOCAL_PAR = node.id("glyph"), node.id("kern"), node.id("dir"), node.id("local_par")
  local WHATSIT, LITERAL = node.id("whatsit"), node.subtype("pdf_literal")
  -- luaotfload's own marks for a cluster's span, which a word's span replaces;
  -- and linetex's for a glyph already in a span (a list packed again).
  local START, STOP, SPANNED = "luaotfload_startactualtext", "luaotfload_endactualtext", "linetex_spanned"

  -- The character map, after luaotfload's own pass and before the fonts are
  -- written. Each face's used glyphs and what they stand for are worked out
  -- once, for all the fonts loaded from it.
  local of_face = {}
  local function used_glyphs(shared)
    local found = of_face[shared]
    if found then return found end
    found = {}
    local glyphs, cmap = shared.glyphs, nil
    for gid = 0, #glyphs do
      local glyph = glyphs[gid]
      if glyph.used then
        cmap = cmap or tounicode.codes_of_glyphs(shared.unicodes)
        local list = cmap[gid] or {}
        local text = glyph.tounicode or (list[1] and tounicode.utf16(list[1]))
        if text then found[#found + 1] = {gid, text, list} end
      end
    end
    of_face[shared] = found
    return found
  end
  luatexbase.add_to_callback("finish_pdffile", function()
    for id, data in font.each() do
      local shared = data.hb and data.hb.shared
      if shared and shared.glyphs and shared.unicodes then
        local offset, characters, changed, any = shared.gid_offset, data.characters, {}, false
        for _, used in ipairs(used_glyphs(shared)) do
          local character = characters[used[1] + offset]
          if character then
            local copy = {}
            for k, v in next, character do copy[k] = v end
            copy.tounicode, copy.used = used[2], true
            changed[used[1] + offset] = copy
            for _, code in ipairs(used[3]) do changed[code] = copy end
            any = true
          end
        end
        if any then font.addcharacters(id, {characters = changed}) end
      end
    end
  end, "linetex.tounicode")

  local function literal(data)
    local n = new_node(WHATSIT, LITERAL)
    setfield(n, "mode", 1)
    setfield(n, "data", data)
    return n
  end

  -- A right-to-left word is drawn from its left end, its glyphs and the
  -- kerns between them in the order they stand on the page: a reader takes
  -- the extent of a span from the first glyph drawn in it to the end of the
  -- last, and a word drawn from the right would seem narrower than it is,
  -- apart from its neighbours. A glyph's offset along the line changes its
  -- sense with the direction. The span's marks stand outside the change of
  -- direction: TeX drops a change of direction at a line break as it does a
  -- kern, and no line could end after the word; a mark stays.
  local function flip(head, first, last)
    local nodes, n = {}, first
    while true do
      nodes[#nodes + 1] = n
      if getid(n) == GLYPH then setfield(n, "xoffset", -getfield(n, "xoffset")) end
      if n == last then break end
      n = getnext(n)
    end
    local prev, after = getprev(first), getnext(last)
    for i = #nodes, 1, -1 do
      if prev then setlink(prev, nodes[i]) else setprev(nodes[i], nil); head = nodes[i] end
      prev = nodes[i]
    end
    if after then setlink(prev, after) else setnext(prev, nil) end
    local open, close = new_node(DIR), new_node(DIR)
    setfield(open, "dir", "+TLT")
    setfield(close, "dir", "-TLT")
    head = insert_before(head, nodes[#nodes], open)
    head = insert_after(head, nodes[1], close)
    return head, open, close
  end

  -- The word FIRST..LAST as one span that opens with MARK, drawn from its
  -- left end when BACKWARD, unless it holds only part of a span luaotfload
  -- asked for (a cluster that reaches past the word) or a glyph already in a
  -- span.
  local function span(head, first, last, mark, backward)
    local open, n = 0, first
    while true do
      if getid(n) == GLYPH then
        local props = properties[n]
        if props and props[SPANNED] then return head end
        if props and props[START] then open = open + 1 end
        if props and props[STOP] then open = open - 1 end
      end
      if n == last then break end
      n = getnext(n)
    end
    if open ~= 0 then return head end
    n = first
    while true do
      if getid(n) == GLYPH then
        local props = properties[n]
        if not props then props = {}; properties[n] = props end
        props[START], props[STOP], props[SPANNED] = nil, nil, true
      end
      if n == last then break end
      n = getnext(n)
    end
    if backward then head, first, last = flip(head, first, last) end
    head = insert_before(head, first, literal(mark))
    return (insert_after(head, last, literal("EMC"))), true
  end

  -- A glyph of a font that HarfBuzz does not shape, and that is no ligature,
  -- stands for its own character; where the font's character map says other
  -- (luaotfload maps the glyph of U+0132 to the letters I J, as it does the
  -- glyph of the ligature fi to f i), the glyph is a span of its character.
  -- A ligature keeps the map's characters (linetex's quotes are ligatures of
  -- `` and ''), and so does a glyph of the private use areas (a font's
  -- variants, without a code point of their own).
  local identifiers = fonts and fonts.hashes and fonts.hashes.identifiers or {}
  local getcomponents, getfont = direct.getcomponents, direct.getfont
  local mapped = {}
  local function map_of(fid, c)
    local of_font = mapped[fid]
    if not of_font then of_font = {}; mapped[fid] = of_font end
    local map = of_font[c]
    if map == nil then
      local data = identifiers[fid]
      local character = data and data.characters and data.characters[c]
      local t = character and character.tounicode
      if type(t) == "number" then
        map = tounicode.utf16(t)
      elseif type(t) == "table" then
        local out = {}
        for i, code in ipairs(t) do out[i] = tounicode.utf16(code) end
        map = table.concat(out)
      else
        map = type(t) == "string" and t:upper() or false
      end
      of_font[c] = map
    end
    return map
  end
  -- (map_of's answer for a character that maps to itself is kept as false:
  -- most glyphs of a page are such, and are looked up here again and again.)
  local function own_character(head, n)
    local c = getchar(n)
    if getcomponents(n) or (c >= 0xE000 and c <= 0xF8FF) or c >= 0xF0000 then return head end
    local of_font = mapped[getfont(n)]
    local map = of_font and of_font[c]
    if map == nil then
      map = map_of(getfont(n), c)
      if map and map == tounicode.utf16(c) then map = false end
      mapped[getfont(n)][c] = map
    end
    if not map then return head end
    return span(head, n, n, tounicode.span_open({c}, false), false)
  end

  local function is_backward(d)
    return d == "TRT" or d == 1
  end

  -- A direction node: whether it ends the direction it stands in, and, one
  -- that begins one, whether that is right to left (LuaTeX gives a node's
  -- direction as a string, "+TRT", "-TLT", or, newer, as a number and a
  -- subtype).
  local function closes_direction(n)
    local d = getfield(n, "dir")
    if type(d) == "string" then return d:sub(1, 1) == "-" end
    return getsubtype(n) == 1
  end
  local function opens_backward(n)
    local d = getfield(n, "dir")
    if type(d) == "string" then return d:sub(2) == "TRT" end
    return is_backward(getfield(n, "direction"))
  end

  -- A glyph's characters: those of its cluster (luaotfload's record of what
  -- was shaped, INFO), or its own character C in a font that is not shaped (a
  -- bracket drawn with its mirror's glyph: the source's, which its span
  -- gives); added to CODES. PROPS are the glyph's properties.
  local function add_codes(codes, props, info, c)
    if info then
      for _, code in utf8.codes(info) do codes[#codes + 1] = code end
    elseif props and props.linetex_mirrored and props[START] then
      codes[#codes + 1] = tonumber(props[START], 16)
    elseif c >= 0 then
      codes[#codes + 1] = c
    end
  end

  -- The right-to-left run that the direction node OPEN begins in
  -- left-to-right text, when it is one span (see the head of this file): the
  -- node that ends it and its characters, when it holds nothing but glyphs,
  -- blanks, kerns and penalties and some of its punctuation is taken for part
  -- of a number. (A number, a word of the other direction, a box or a break
  -- of a word in it: its words are spans.)
  local GLUE, PENALTY, HLIST = node.id("glue"), node.id("penalty"), node.id("hlist")
  local function run_of(open)
    if closes_direction(open) or not opens_backward(open) then return nil end
    local codes, number, n = {}, false, getnext(open)
    while n do
      local id = getid(n)
      if id == GLYPH then
        local from = #codes + 1
        local props = properties[n]
        add_codes(codes, props, props and props.glyph_info, getchar(n))
        for i = from, #codes do number = number or tounicode.as_number(codes[i]) end
      elseif id == GLUE then
        codes[#codes + 1] = 0x20
      elseif id == DIR then
        return closes_direction(n) and number and n or nil, codes
      elseif id ~= KERN and id ~= PENALTY then
        return nil
      end
      n = getnext(n)
    end
  end

  -- Before a paragraph is broken into lines, such a run is only marked: its
  -- glyphs drawn from the left end in one piece would put the wrong words on
  -- a line, should it end within the run. Once the paragraph is broken, the
  -- lines that hold a marked glyph are walked again, their parts of the run
  -- spans each.
  local RUN, pending = "linetex_run", false

  -- The runs of glyphs (and kerns between them) whose characters are of one
  -- direction among the scripts above, followed through the list's changes of
  -- direction. A run of one glyph for one character needs no span. A
  -- paragraph's runs with punctuation between their words are marked, when
  -- LATER, to be spans once it is broken.
  local function words(head, base, later)
    local first, last, codes, glyphs, dir = nil, nil, {}, 0, ""
    local stack, backward = {}, is_backward(base)
    -- (With no run open nothing is to be reset: no table is made for each
    -- glyph of the other scripts, which would be garbage.)
    local function close()
      if not first then return end
      if #codes > 1 or glyphs > 1 then
        local turned = backward and dir == "r"
        head = span(head, first, last, tounicode.span_open(codes, turned), turned)
      end
      first, last, codes, glyphs, dir = nil, nil, {}, 0, ""
    end
    local n = head
    while n do
      local id, after = getid(n), getnext(n)
      if id == GLYPH then
        local props = properties[n]
        local info, c = props and props.glyph_info, getchar(n)
        local d
        if info then
          d = tounicode.direction_of(info)
        elseif c >= 0 then
          d = tounicode.direction(c)
          if d == "j" then d = "" end
        else
          d = ""
        end
        if d and first and d ~= "" and dir ~= "" and d ~= dir then close() end
        if d then
          first = first or n
          last, glyphs = n, glyphs + 1
          if d ~= "" then dir = d end
          add_codes(codes, props, info, c)
        else
          close()
          if not info then head = own_character(head, n) end
        end
      elseif id ~= KERN or not first then
        close()
        local ends, run_codes
        if id == DIR and not backward then ends, run_codes = run_of(n) end
        if ends and later then
          local m = getnext(n)
          while m ~= ends do
            if getid(m) == GLYPH then
              local props = properties[m]
              if not props then props = {}; properties[m] = props end
              props[RUN] = true
            end
            m = getnext(m)
          end
          pending = true
        elseif ends then
          local done
          head, done = span(head, getnext(n), getprev(ends),
            tounicode.span_open(tounicode.run_order(run_codes), false), true)
          if not done then ends = nil end
        end
        if ends then
          after = getnext(ends)
        elseif id == DIR then
          if closes_direction(n) then
            backward = table.remove(stack)
            if backward == nil then backward = is_backward(base) end
          else
            stack[#stack + 1] = backward
            backward = opens_backward(n)
          end
        elseif id == LOCAL_PAR then
          backward = is_backward(getfield(n, "dir"))
        end
      end
      n = after
    end
    close()
    return head
  end

  -- Right after luaotfload has shaped a paragraph (LATER) or a box, before it
  -- turns the spans it asked for into marks.
  local function shaped(later)
    return function(head, _, _, _, direction)
      return direct.tonode(words(direct.todirect(head), direction or tex.textdir, later))
    end
  end

  -- The lines of a paragraph just broken that hold a marked run, before
  -- luaotfload turns its spans into marks.
  local getlist, setlist = direct.getlist, direct.setlist
  local function broken(head)
    if not pending then return true end
    pending = false
    for line in direct.traverse_id(HLIST, direct.todirect(head)) do
      local list = getlist(line)
      for g in direct.traverse_id(GLYPH, list) do
        local props = properties[g]
        if props and props[RUN] then
          setlist(line, words(list, getfield(line, "dir"), false))
          break
        end
      end
    end
    return true
  end

  -- Where the text holds no letter of the scripts above and no script is set
  -- up (an English document), no word is a span: only a glyph that its font
  -- maps to other characters (U+0132 to I J) is, and each glyph is looked at
  -- by its number alone. Every glyph of the document passes here, so nothing
  -- is made of it (no string, no table). A glyph that is of those scripts
  -- after all (a row's LaTeX may make any character) has its list walked as
  -- above.
  local traverse_id, todirect, direction, direction_of =
    direct.traverse_id, direct.todirect, tounicode.direction, tounicode.direction_of
  local function own_characters(later)
    return function(head, _, _, _, dir)
      local h = todirect(head)
      for n in traverse_id(GLYPH, h) do
        local props = properties[n]
        local info, c = props and props.glyph_info, getchar(n)
        if info then
          if direction_of(info) then return direct.tonode(words(h, dir or tex.textdir, later)) end
        elseif c < 0 or c >= 0x0590 and direction(c) then
          return direct.tonode(words(h, dir or tex.textdir, later))
        else
          -- (A character already found to map to itself needs no more.)
          local of_font = mapped[getfont(n)]
          if not of_font or of_font[c] ~= false then h = own_character(h, n) end
        end
      end
      return direct.tonode(h)
    end
  end

  local spans = linetex.cost.any_script()
    or linetex.cost.holds(function(c) return direction(c) ~= nil end)
  linetex.cost.log("linetex: copied text: " .. (spans and "words of the shaped scripts as spans"
    or "no word of a shaped script, glyphs that map otherwise as spans"))
  for callback, later in next, {pre_linebreak_filter = true, hpack_filter = false} do
    linetex.after_fonts(callback, (spans and shaped or own_characters)(later), "linetex.tounicode")
  end
  -- (The functions of post_linebreak_filter are called last first: this one,
  -- after luaotfload's, comes before it.)
  luatexbase.add_to_callback("post_linebreak_filter", broken, "linetex.tounicode")
end

return tounicode
