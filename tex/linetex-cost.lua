-- linetex-cost.lua: what of the scripts, directions and fallback fonts a
-- document needs, worked out once from its text, so that lualatex loads
-- nothing more.
--
-- Every font and callback costs a run of lualatex time and memory whether the
-- document uses it or not: a fallback chain is loaded at every size of every
-- face that names it (WenQuanYi alone holds 30,000 characters), a script's
-- faces when babel sets the script up, the bidi algorithm runs over every
-- paragraph. So linetex.sty asks this file, before it chooses any font:
--   survey(folder, jobname, script)  reads NAME.tex and NAME.cfg once;
--   uses(language, family)           whether a script is set up, and in which
--                                    family (rm for running text, tt for
--                                    verbatim blocks, sf where a row asks);
--   right_to_left()                  whether bidi and the direction callbacks
--                                    are needed;
--   feature(family)                  the fallback feature for a family's
--                                    fonts: none when no character of the
--                                    document lacks a glyph in them, else one
--                                    that draws only those characters, each
--                                    from the first font of the chain that
--                                    has it;
--   not_utf8(), any_script()         whether the input callback and the
--                                    joiners are needed;
--   holds(test)                      whether some character of the text
--                                    passes a test (which words the copy-back
--                                    makes spans of);
--   declare_latin(), latin_features  Latin Modern as LaTeX's own font
--                                    definitions have it, with linetex's
--                                    features, each face loaded where used.
-- The log says what was set up ("linetex: scripts set up: ...", and each
-- fallback font taken).
-- When the document cannot be read, everything is set up as if it held every
-- script and character. The functions that only look at text take it as an
-- argument, so that texlua tests them (tests/lua_test.lua).

local cost = {}

-- What it builds on of linetex.lua (scripts_in, as_utf8): the module that
-- linetex.sty, or a test, has loaded first.
local linetex = assert(linetex, "linetex.lua is loaded before linetex-cost.lua")

-- ---- The document's characters ----------------------------------------------

-- linetex writes a verbatim block from a line \begin{verbatim} to a line that
-- is \end{verbatim}; every line inside begins with a blank. The text outside
-- the blocks (running text, headings, rows, the settings) and inside them.
function cost.parts(text)
  local outside, inside, at = {}, {}, 1
  while true do
    local b, e = text:find("\\begin{verbatim}", at, true)
    if not b then break end
    outside[#outside + 1] = text:sub(at, b - 1)
    local c, d = text:find("\n\\end{verbatim}", e + 1, true)
    inside[#inside + 1] = text:sub(e + 1, c)
    if not c then at = #text + 1; break end
    at = d + 1
  end
  outside[#outside + 1] = text:sub(at)
  return table.concat(outside), table.concat(inside)
end

-- The set of characters beyond ASCII that TeX reads from the text: bytes that
-- belong to no UTF-8 sequence as linetex.as_utf8 makes them, and a U+FFFD as
-- the glyph it prints. Each run of such bytes is decoded once.
function cost.characters(text, into)
  into = into or {}
  local seen = {}
  for run in text:gmatch("[\128-\255]+") do
    if not seen[run] then
      seen[run] = true
      for _, c in utf8.codes(linetex.as_utf8(run) or run) do
        into[c == 0x10FFFD and 0xFFFD or c] = true
      end
    end
  end
  return into
end

-- Commands in the text (a table row is LaTeX) that switch to another family
-- than the one linetex's output would use there. linetex's own caret in a
-- heading, {\tt\char`\^}, is ASCII and switches nothing that matters.
local switches = {
  tt = {"\\tt", "\\texttt", "\\ttfamily"},
  sf = {"\\sf", "\\textsf", "\\sffamily"},
}
local caret = "{\\tt\\char`\\^}"
local function switches_to(text, family)
  for _, command in ipairs(switches[family]) do
    local at = 1
    while true do
      local b, e = text:find(command, at, true)
      if not b then break end
      if text:sub(b - 1, b - 2 + #caret) ~= caret then return true end
      at = e + 1
    end
  end
  return false
end

-- The characters that babel gives each script's own fonts (onchar=fonts),
-- by the name of its language: babel's script blocks. A character of these,
-- in a family that the script is set up in, needs no fallback font.
cost.blocks = {
  greek = {{0x0370, 0x03E1}, {0x03F0, 0x03FF}, {0x1F00, 0x1FFF}},
  russian = {{0x0400, 0x052F}, {0x1C80, 0x1C8F}, {0x2DE0, 0x2DFF}, {0xA640, 0xA69F}},
  hebrew = {{0x0590, 0x05FF}},
  arabic = {{0x0600, 0x06FF}, {0x0750, 0x077F}, {0x08A0, 0x08FF}, {0xFB50, 0xFDFF},
            {0xFE70, 0xFEFF}, {0x1EE00, 0x1EEFF}},
  hindi = {{0x0900, 0x097F}, {0xA8E0, 0xA8FF}},
  bengali = {{0x0980, 0x09FF}},
  tamil = {{0x0B80, 0x0BFF}},
  thai = {{0x0E00, 0x0E7F}},
  chinese = {{0x2E80, 0x2EFF}, {0x3000, 0x303F}, {0x31C0, 0x31EF}, {0x3300, 0x33FF},
             {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xF900, 0xFAFF}, {0xFE30, 0xFE4F},
             {0xFF00, 0xFFEF}, {0x20000, 0x2A6DF}, {0x2A700, 0x2EBEF}, {0x2F800, 0x2FA1F}},
  japanese = {{0x3000, 0x303F}, {0x3040, 0x309F}, {0x30A0, 0x30FF}, {0x4E00, 0x9FAF},
              {0xFF00, 0xFFEF}},
  korean = {{0x1100, 0x11FF}, {0x3000, 0x303F}, {0x3130, 0x318F}, {0x4E00, 0x9FAF},
            {0xA960, 0xA97F}, {0xAC00, 0xD7AF}, {0xD7B0, 0xD7FF}, {0xFF00, 0xFFEF}},
}

-- The document's language, by the script babel's description names for it:
-- the language whose blocks its title page's words (the date) are written in.
cost.script_language = {
  Greek = "greek", Cyrillic = "russian", Hebrew = "hebrew", Arabic = "arabic",
  Devanagari = "hindi", Bengali = "bengali", Tamil = "tamil", Thai = "thai",
}

-- Characters that make a paragraph right to left, or may: the right-to-left
-- scripts' letters, and the marks that begin right-to-left text.
local right_to_left = {{0x0590, 0x08FF}, {0xFB1D, 0xFDFF}, {0xFE70, 0xFEFF},
                       {0x10800, 0x10FFF}, {0x1E800, 0x1EFFF},
                       {0x200F, 0x200F}, {0x202B, 0x202B}, {0x202E, 0x202E}, {0x2067, 0x2067}}
local within = linetex.in_ranges

local function shares(a, b)
  for _, r in ipairs(cost.blocks[a] or {}) do
    for _, q in ipairs(cost.blocks[b] or {}) do
      if r[1] <= q[2] and q[1] <= r[2] then return true end
    end
  end
  return false
end

-- What a text needs: the scripts it holds by family, whether it is right to
-- left anywhere, and by family the characters that no script's fonts take.
-- script is the document's language's script when it is not Latin ("" else).
-- With no text, nil: everything.
function cost.needs_of(text, script)
  if not text then return nil end
  local outside, inside = cost.parts(text)
  local needs = {scripts = {rm = {}, sf = {}, tt = {}}, chars = {rm = {}, sf = {}, tt = {}}}
  local families = {rm = {outside}, tt = {inside}, sf = {}}
  if switches_to(outside, "tt") then table.insert(families.tt, outside) end
  if switches_to(text, "sf") then families.sf = {text} end
  -- Every letter that makes a script, and every character looked for, is
  -- bytes beyond ASCII: the text is scanned once for its runs of those, and
  -- only the runs are looked through (an English document has few).
  for family, texts in pairs(families) do
    for _, part in ipairs(texts) do
      local runs = {}
      for run in part:gmatch("[\128-\255]+") do runs[#runs + 1] = run end
      local high = table.concat(runs, "\n")
      for language in pairs(linetex.scripts_in(high)) do needs.scripts[family][language] = true end
      cost.characters(high, needs.chars[family])
    end
  end
  -- A script is set up for running text wherever it stands.
  for _, family in ipairs({"tt", "sf"}) do
    for language in pairs(needs.scripts[family]) do needs.scripts.rm[language] = true end
  end
  -- babel gives a character that two scripts share (the ideographs of
  -- Chinese, Japanese and Korean) to the last one set up: a family that one
  -- of them is set up in has all of them.
  for _, family in ipairs({"tt", "sf"}) do
    local set = needs.scripts[family]
    for language in pairs(needs.scripts.rm) do
      for other in pairs(set) do
        if not set[language] and shares(language, other) then set[language] = true end
      end
    end
  end
  local language = script and script ~= "" and cost.script_language[script]
  if script and script ~= "" and not language then return nil end
  if language then
    for _, r in ipairs(cost.blocks[language]) do
      for c = r[1], math.min(r[2], r[1] + 0x2FF) do needs.chars.rm[c] = true end
    end
  end
  -- Bytes that are no UTF-8, surrogates or a U+FFFD: each line must be made
  -- UTF-8 before TeX reads it (linetex.as_utf8).
  needs.bytes = not utf8.len(text) or text:find("\237[\160-\191]") ~= nil
    or text:find("\239\191\189", 1, true) ~= nil
  needs.right_to_left = false
  for _, chars in pairs(needs.chars) do
    for c in pairs(chars) do
      if within(c, right_to_left) then needs.right_to_left = true end
    end
  end
  needs.all = {}
  for _, chars in pairs(needs.chars) do
    for c in pairs(chars) do needs.all[c] = true end
  end
  for family, chars in pairs(needs.chars) do
    for c in pairs(chars) do
      for used in pairs(needs.scripts[family]) do
        if cost.blocks[used] and within(c, cost.blocks[used]) then chars[c] = nil; break end
      end
    end
  end
  return needs
end

-- ---- Asked by linetex.sty -----------------------------------------------------

local needs

local function read(path)
  local file = path and io.open(path, "rb")
  if not file then return nil end
  local text = file:read("a")
  file:close()
  return text
end

-- The document and its NAME.cfg are read once, before any font is chosen.
function cost.survey(folder, jobname, script)
  local text = read(folder .. jobname .. ".tex") or read(kpse.find_file(jobname .. ".tex"))
  text = text and text .. (read(folder .. jobname .. ".cfg") or "")
  needs = cost.needs_of(text, script)
  cost.log(cost.summary(needs, jobname))
  return needs
end

-- What the log says was set up, in a line or two.
function cost.summary(found, jobname)
  if not found then
    return "linetex: " .. jobname .. ".tex was not found: every script, the bidi algorithm"
      .. " and every fallback font are set up"
  end
  local scripts = {}
  for language in pairs(found.scripts.rm) do
    local also = {}
    for _, family in ipairs({"sf", "tt"}) do
      if found.scripts[family][language] then also[#also + 1] = family end
    end
    scripts[#scripts + 1] = language .. (#also > 0 and " (also " .. table.concat(also, ", ") .. ")" or "")
  end
  table.sort(scripts)
  return "linetex: scripts set up: " .. (#scripts > 0 and table.concat(scripts, ", ") or "none but Latin")
    .. "; right to left: " .. (found.right_to_left and "yes" or "no")
end

function cost.log(line)
  if texio then texio.write_nl("log", line) end
end

function cost.uses(language, family)
  return not needs or needs.scripts[family or "rm"][language] == true
end

-- Whether TeX's input must be made UTF-8 line by line: a callback on every
-- line read, and on every glyph.
function cost.not_utf8()
  return not needs or needs.bytes
end

function cost.any_script()
  return not needs or next(needs.scripts.rm) ~= nil
end

-- Whether some character beyond ASCII that the text holds (or that the
-- document's language writes) passes test: which passes over every glyph the
-- document needs.
function cost.holds(test)
  if not needs then return true end
  for c in pairs(needs.all) do
    if test(c) then return true end
  end
  return false
end

function cost.right_to_left()
  return not needs or needs.right_to_left
end

-- ---- Fallback fonts -------------------------------------------------------------

-- The characters a font file has, read once (HarfBuzz's own list of them).
local coverage = {}
local function covers(entry)
  local key = entry.file .. "(" .. (entry.index or 0) .. ")"
  if not coverage[key] then
    local set = {}
    local path = kpse.find_file(entry.file, "truetype fonts") or kpse.find_file(entry.file, "opentype fonts")
    local face = path and require("luaharfbuzz").Face.new(path, entry.index or 0)
    for _, c in ipairs(face and face:collect_unicodes() or {}) do set[c] = true end
    coverage[key] = set
  end
  return coverage[key]
end

-- One font of a chain at one size, defined once.
local defined = {}
local function font_at(entry, size)
  local key = entry.request .. "@" .. size
  if not defined[key] then
    local f = luaotfload.define_font(entry.request, size)
    if type(f) == "table" then
      local id = font.define(f)
      fonts.definers.register(f, id)
      f = id
    end
    defined[key] = f or false
  end
  return defined[key]
end

local chains = {}

-- A font of the family that names the feature gets, for each character the
-- document needs that the font lacks, the first font of the chain that has
-- it, at its own size: luaotfload's fallback machinery then draws it from
-- there. Nothing else of the chain is loaded.
local function draw_missing(tfmdata, _, family)
  local lookup
  for c in pairs(needs.chars[family] or {}) do
    if not tfmdata.characters[c] then
      for _, entry in ipairs(chains[family] or {}) do
        if covers(entry)[c] then
          if not entry.said then
            entry.said = true
            cost.log(string.format("linetex: fallback font %s for U+%04X in the %s family", entry.file, c, family))
          end
          local id = font_at(entry, tfmdata.size)
          if id then lookup = lookup or {}; lookup[c] = id end
          break
        end
      end
    end
  end
  tfmdata.fallback_lookup = lookup
end

-- chain: by family, a list of {request = luaotfload's name for the font, file,
-- index = the font's number in a collection}. With the document unread, the
-- whole chains are luaotfload's own fallbacks, as named by feature().
function cost.set_fallbacks(by_family)
  for family, chain in pairs(by_family) do
    local present = {}
    for _, entry in ipairs(chain) do
      if kpse.find_file(entry.file, "truetype fonts") or kpse.find_file(entry.file, "opentype fonts") then
        present[#present + 1] = entry
      end
    end
    chains[family] = present
    if not needs then
      local requests = {}
      for _, entry in ipairs(present) do requests[#requests + 1] = entry.request end
      luaotfload.add_fallback("linetex" .. family, requests)
    end
  end
  fonts.constructors.newfeatures("otf").register {
    name = "linetexfallback",
    description = "linetex: the document's characters that the font lacks, from a chain",
    manipulators = {node = draw_missing, plug = draw_missing},
  }
end

-- Whether some character the family's text holds has no glyph in any of
-- the fonts that babel gives it: then the family's fonts get the feature.
local function wants_fallback(family)
  return next(needs.chars[family]) ~= nil
end

-- The features of a Latin Modern face (tulmr.fd and its kin name its file and
-- TeX's ligatures, or none): linetex's quotes for TeX's ligatures, and the
-- family's fallback feature. Any other file keeps what it was given. Every
-- file of a family counts, its slanted, caps, demi and other shapes too:
-- there TeX's ligatures would make two hyphens a dash as well.
local latin_families = {lmroman = "rm", lmsans = "sf", lmmono = "tt"}
local function latin_family(file)
  for prefix, family in pairs(latin_families) do
    if file:sub(1, #prefix) == prefix then return family end
  end
end
function cost.latin_features(file, given)
  local family = latin_family(file)
  if not family then return given end
  local features = given:find("tlig", 1, true) and "+linetexquotes;+linetexquote" or ""
  return (string.gsub(features .. cost.feature(family), "^;", ""))
end

-- LaTeX's font definitions of Latin Modern for Unicode, read as families of
-- their own whose files take latin_features; the serif's bold (b, LaTeX's
-- default series) is its bold extended, as fontspec had it, not its demi.
function cost.declare_latin()
  local lines = {}
  for _, family in ipairs({"lmr", "lmss", "lmtt"}) do
    local text = read(kpse.find_file("tu" .. family .. ".fd", "tex"))
    text = text:gsub("\\ProvidesFile%b{}%s*%b[]", ""):gsub("\\endinput", "")
    text = text:gsub("{TU}{" .. family .. "}", "{TU}{linetex" .. family .. "}")
    text = text:gsub("(sub%s*%*%s*)" .. family .. "/", "%1linetex" .. family .. "/")
    text = text:gsub("\\UnicodeFontFile", "\\linetex@fontfile")
    for line in (text .. "\n"):gmatch("(.-)\r?\n") do lines[#lines + 1] = line end
  end
  for _, shape in ipairs({"n", "it", "sl"}) do
    lines[#lines + 1] = "\\DeclareFontShape{TU}{linetexlmr}{b}{" .. shape
      .. "}{<->ssub*linetexlmr/bx/" .. shape .. "}{}"
  end
  tex.print(lines)
end

-- The feature (with a leading ";") for a family's fonts, or nothing.
function cost.feature(family)
  if not needs then return ";fallback=linetex" .. family end
  if wants_fallback(family) then return ";linetexfallback=" .. family end
  return ""
end

return cost
