-- linetex-lazy.lua: a script's faces loaded only at the sizes and series its
-- text is set in, for lualatex. linetex.sty loads it (linetex.load
-- "linetex-lazy") when a script beside Latin is set up.
--
-- babel (onchar=fonts) picks every script's face for the current size and
-- series at each font switch of the document, so that its pass over a
-- paragraph can give a letter its script's face. That loads each face at
-- every size and series used anywhere (a heading's bold, a footnote's size),
-- about 45 MB for each Noto Serif CJK instance, most of them never set. Here
-- the fonts babel asks for while it picks are defined as empty stand-ins that
-- remember what was asked; a stand-in becomes the real font (the same id, so
-- babel's table stays right) when a letter is first given it, right after
-- babel's pass and before the faces shape the text, or when the document
-- selects it itself.

local lazy = {}

local asked = {}  -- the id of a stand-in -> {name, size} luaotfload is to load
local modes = {}  -- what the fonts defined now are for, innermost last
local define = luaotfload.define_font

-- What TeX needs of a font that no letter is set in: its size and the
-- parameters a \fontdimen may read.
local function stand_in(name, size)
  return {
    name = "linetex-lazy", fullname = name, psname = "none", type = "real",
    size = size, designsize = size, characters = {},
    parameters = {slant = 0, space = 0, space_stretch = 0, space_shrink = 0,
                  x_height = 0, quad = size, extra_space = 0},
  }
end

-- fontspec looks at a face it is given (its scripts, languages, x-height,
-- name) through a font of its own that no text is set in: that font keeps
-- only what fontspec asks of it (luaotfload's answers come from the HarfBuzz
-- face), not the face's characters and glyph table, which TeX and luaotfload
-- would otherwise hold for the run (about 45 MB for each CJK face).
local probes = {}
local collected = collectgarbage("count")
local function probe(f, id)
  -- The font as luaotfload made it, less its tables with a part for each
  -- glyph (characters, resources, shared, hb): of those only the parts
  -- fontspec reads are kept.
  local light = {}
  for k, v in pairs(f) do light[k] = v end
  light.characters = {}
  light.resources = {features = f.resources and f.resources.features}
  light.shared = {features = f.shared and f.shared.features}
  if f.hb then
    local shared = f.hb.shared
    -- (No glyph of it is used: luaotfload's last pass looks for used ones.)
    light.hb = {scale = f.hb.scale, shared = {face = shared.face, font = shared.font,
                glyphs = {[0] = {}}, nominals = {}, gid_offset = shared.gid_offset}}
  end
  -- (TeX's copy needs no HarfBuzz part.)
  local for_tex = {}
  for k, v in pairs(light) do if k ~= "hb" then for_tex[k] = v end end
  fonts.hashes.identifiers[id] = light
  if f.properties and f.properties.hash then
    fonts.constructors.loadedfonts[f.properties.hash] = nil
  end
  probes[id] = true
  -- What is left of a probe is garbage of some MB (a CJK face's 65,000
  -- characters): collected once 100 MB of it have gathered, not at each.
  f = nil
  if collectgarbage("count") > collected + 100 * 1024 then
    collectgarbage("collect")
    collected = collectgarbage("count")
  end
  return for_tex
end

-- What a probe is made from. luaotfload's HarfBuzz loader keeps each face
-- it reads (its cache of the file) for the run: the metrics of every glyph
-- and its characters, about 20 MB for a CJK face, then scales all of them
-- for each font at each size (23 MB more a font). A probe needs none of
-- them: while probing, the loader is given a copy of the face's cache
-- without its glyphs. The cache itself is kept for the run only for the
-- regular face, which the script's text is set in; a bold or italic face
-- that fontspec only looks at (a CJK face's bold) is never kept, and is read
-- again should text be set in it.
local regular_probe = false  -- whether the face looked at now is the regular one
local containers = luaotfload.fontloader.containers
local faces = containers.define("fonts", "hb")  -- (the loader's own container)
local read, write = containers.read, containers.write
local light_faces = {}  -- the loader's key of a face -> its copy without glyphs
local function light(key, whole)
  local copy = {}
  for k, v in pairs(whole) do copy[k] = v end
  copy.glyphs, copy.nominals, copy.unicodes, copy.loaded = {}, {}, {}, {}
  light_faces[key] = copy
  texio.write_nl("log", "linetex: face looked at without its glyphs: "
                          .. key:gsub("^.*:([^:]+:%d+):[^:]*$", "%1"))
  return copy
end
function containers.read(container, key)
  if container ~= faces or modes[#modes] ~= "probing" then return read(container, key) end
  if light_faces[key] then return light_faces[key] end
  local kept = faces.storage[key]
  local whole = kept or read(container, key)
  if not whole then return nil end  -- (not in the disk cache: the loader reads the file)
  if not kept and not regular_probe then faces.storage[key] = nil end
  return light(key, whole)
end
-- (A face the loader read from its file while probing goes to the disk
-- cache as always, and is kept whole only as above.)
function containers.write(container, key, data, fast)
  local kept = container == faces and faces.storage[key]
  local written = write(container, key, data, fast)
  if container == faces and modes[#modes] == "probing" and not kept and not regular_probe then
    faces.storage[key] = nil
    light(key, data)
  end
  return written
end

-- A font for text: luaotfload's, unless luaotfload gives back a probe by
-- the same name and size (then one a scaled point larger, which no eye sees).
local function for_text(name, size, id)
  local f = define(name, size, id)
  if type(f) == "number" and probes[f] then f = define(name, size + 1, id) end
  return f
end

local function define_font(name, size, id)
  local mode = modes[#modes]
  if mode == "picking" and id then
    asked[id] = {name, size}
    return stand_in(name, size)
  elseif mode == "probing" and id then
    regular_probe = not name:match("^[^:]*/%a+:")  -- ("Face/B:...": its bold)
    local f = define(name, size, id)
    return type(f) == "table" and probe(f, id) or f
  end
  return for_text(name, size, id)
end

-- A face's characters as its fonts for text hold them in Lua, made when
-- first asked for. TeX takes its own copy of every character when a font is
-- defined; the Lua copy (a table for each glyph, 23 MB for a CJK font) is
-- read only for the few glyphs the text is set in (by HarfBuzz's shaping, by
-- the character map at the end). A glyph's entry is what luaotfload's loader
-- makes: its metrics at the font's scale and, where characters map to it,
-- the code it copies as (the last of them, as the loader leaves it). A font
-- whose characters are otherwise (a feature changed some) keeps its table.
local last_code = setmetatable({}, {__mode = "k"})  -- face -> glyph -> code
local function on_demand(f)
  local hb = f.hb
  local shared = hb and hb.shared
  if not (shared and shared.glyphs and shared.unicodes) or getmetatable(f.characters) then
    return false
  end
  local glyphs, unicodes, offset, scale = shared.glyphs, shared.unicodes, shared.gid_offset, hb.scale
  local code = last_code[shared]
  if not code then
    code = {}
    for uni, gid in next, unicodes do code[gid] = uni end
    last_code[shared] = code
  end
  local function entry(gid)
    local glyph = glyphs[gid]
    if not glyph then return nil end
    return {index = gid, width = glyph.width * scale, height = glyph.height * scale,
            depth = glyph.depth * scale, italic = glyph.italic * scale, tounicode = code[gid]}
  end
  -- A character that is not what the loader made (a feature changed or
  -- added it: the TeX ligatures of -- and ``) is kept as it is. The loader's
  -- table of a glyph has the five fields of entry(), and tounicode where a
  -- code maps to it; a character's code and its glyph share it, so that each
  -- table is looked at once.
  local chars, count, kept = f.characters, 0, {}
  for k, v in next, chars do
    count = count + 1
    local gid = k >= offset and k - offset or unicodes[k]
    local glyph = gid and glyphs[gid]
    local same = glyph ~= nil
    if same and k < offset then
      same = v == chars[offset + gid] and not kept[offset + gid]
    elseif same then
      local tounicode, fields = code[gid], 0
      for _ in next, v do fields = fields + 1 end
      same = fields == (tounicode and 6 or 5) and v.tounicode == tounicode and v.index == gid
        and v.width == glyph.width * scale and v.height == glyph.height * scale
        and v.depth == glyph.depth * scale and v.italic == glyph.italic * scale
    end
    if not same then kept[k] = v end
  end
  -- (A glyph found otherwise after its code was looked at keeps its code too.)
  for uni, gid in next, unicodes do
    if kept[offset + gid] and not kept[uni] then kept[uni] = chars[uni] end
  end
  f.characters = setmetatable(kept, {__index = function(t, k)
    if type(k) ~= "number" then return nil end
    local gid = k >= offset and k - offset or unicodes[k]
    if not gid then return nil end
    local made = rawget(t, offset + gid) or entry(gid)
    if made then rawset(t, offset + gid, made) rawset(t, k, made) end
    return made
  end,
  -- Every character, for TeX's copy of another font of this one.
  every = function(t)
    local all = {}
    for gid in next, glyphs do all[offset + gid] = rawget(t, offset + gid) or entry(gid) end
    for uni, gid in next, unicodes do all[uni] = all[offset + gid] end
    for k, v in next, t do all[k] = v end
    return all
  end})
  return count
end

-- Gives TeX the font f under the given id, with every character.
local function set_font(id, f)
  local mt = getmetatable(f.characters)
  if not (mt and mt.every) then return font.setfont(id, f) end
  local whole = {}
  for k, v in next, f do whole[k] = v end
  whole.characters = mt.every(f.characters)
  font.setfont(id, whole)
  -- (TeX keeps the table it was given: it holds no more than f's own.)
  whole.characters = f.characters
end

-- The stand-in with the given id made the font it stands for.
function lazy.make_real(id)
  local wanted = asked[id]
  if not wanted then return end
  asked[id] = nil
  local hyphenchar = font.getcopy(id).hyphenchar
  local f = for_text(wanted[1], wanted[2], id)
  -- (A number: luaotfload has this font at this size under another id.)
  if type(f) == "number" then f = fonts.hashes.identifiers[f] end
  f.hyphenchar = hyphenchar
  set_font(id, f)
  local count = on_demand(f)
  local face = wanted[1]:match("^[^:]*")
  texio.write_nl("log", string.format("linetex: face for text: %s at %.2fpt", face, wanted[2] / 65536))
  if count then
    texio.write_nl("log", string.format("linetex: characters as asked for: %s (%d in TeX)", face, count))
  end
  fonts.hashes.identifiers[id] = f
end

-- Every stand-in a letter of the list was given, made real (within
-- discretionaries too: babel gives their letters faces as well).
local D = node.direct
local glyph_id, disc_id = node.id("glyph"), node.id("disc")
local function make_used_real(head)
  for n, id in D.traverse(head) do
    if id == glyph_id then
      if asked[D.getfont(n)] then lazy.make_real(D.getfont(n)) end
    elseif id == disc_id then
      local pre, post, replace = D.getdisc(n)
      if pre then make_used_real(pre) end
      if post then make_used_real(post) end
      if replace then make_used_real(replace) end
    end
  end
end

function lazy.pass(head)
  if next(asked) then make_used_real(D.todirect(head)) end
  return head
end

-- The fonts babel picks for a script (\bbl@switchfont) are stand-ins
-- ("picking"); fontspec's own look at a face ("probing") keeps no characters.
function lazy.push(mode) modes[#modes + 1] = mode end
function lazy.pop() modes[#modes] = nil end

-- The font the document itself has just selected, outside babel's picking.
function lazy.selected(id)
  if #modes == 0 and asked[id] then lazy.make_real(id) end
end

function lazy.set()
  luatexbase.remove_from_callback("define_font", "luaotfload.define_font")
  luatexbase.add_to_callback("define_font", define_font, "linetex.lazy")
  -- After babel's own pass (Babel.locale_map), in the same callback.
  table.insert(Babel.linebreaking.before, lazy.pass)
end

return lazy
