-- linetex-thai.lua: the words of a run of Thai text, from a dictionary.
--
-- Thai is written without blanks between words, and a line may break only
-- between two words. TeX's Thai patterns find syllables, not words, and break
-- inside them; the dictionary here is libthai's (Debian's libthai-data, the
-- one the system's own text layout breaks Thai with), a double-array trie
-- with tails in libdatrie's file format. Nothing here touches TeX: texlua
-- loads this file to test it.

local thai = {}

-- A trie read from the bytes of a libdatrie file, or nil and why not.
function thai.read_trie(bytes)
  local pos, unpack = 1, string.unpack
  local function int32() local v; v, pos = unpack(">i4", bytes, pos); return v end
  local function int16() local v; v, pos = unpack(">i2", bytes, pos); return v end
  local ok, trie = pcall(function()
    -- The alphabet: ranges of code points, numbered from 1 (0 ends a word).
    assert(int32() == -0x26032604, "no alphabet") -- 0xD9FCD9FC
    local to_trie, next_char = {}, 1
    for _ = 1, int32() do
      local first, last = int32(), int32()
      for c = first, last do to_trie[c] = next_char; next_char = next_char + 1 end
    end
    -- The double array: cell 0 holds the number of cells, the root is 2.
    assert(int32() == -0x25032504, "no double array") -- 0xDAFCDAFC
    local cells = int32()
    local base, check = {}, {}
    for s = 1, cells - 1 do base[s], check[s] = int32(), int32() end
    -- The tails: the rest of a word that no other word shares.
    assert(int32() == -0x20032004, "no tails") -- 0xDFFCDFFC
    int32() -- the first free tail
    local tails = {}
    for t = 1, int32() do
      int32(); int32() -- the next free tail, the word's data
      local length = int16()
      tails[t] = bytes:sub(pos, pos + length - 1)
      pos = pos + length
    end
    return {to_trie = to_trie, base = base, check = check, tails = tails}
  end)
  if ok then return trie end
  return nil, trie
end

-- Words the dictionary holds only in parts, which read wrongly apart at a
-- line's end ("sun" and "set" for "west").
thai.more_words = {"ตะวันตก", "ตะวันออก"}

local function more_at(chars, from, found)
  for _, word in ipairs(thai.more_words) do
    local k = 0
    for _, c in utf8.codes(word) do
      if chars[from + k] ~= c then k = nil; break end
      k = k + 1
    end
    if k then found[#found + 1] = k end
  end
  return found
end

-- The lengths (in characters) of the words that CHARS (code points) begins
-- with at position FROM: those of TRIE, shortest first, then the others.
function thai.words_at(trie, chars, from)
  local base, check, tails, to_trie = trie.base, trie.check, trie.tails, trie.to_trie
  local found, s, tail, at = {}, 2, nil, 1
  for i = from, #chars + 1 do
    -- Does a word end before chars[i]?
    if tail then
      if tail:byte(at) == nil or tail:byte(at) == 0 then found[#found + 1] = i - from end
    elseif base[s] and check[base[s]] == s then
      found[#found + 1] = i - from
    end
    local c = to_trie[chars[i]]
    if not c then break end
    if tail then
      if tail:byte(at) ~= c then break end
      at = at + 1
    else
      local next = (base[s] or 0) + c
      if check[next] ~= s then break end
      s = next
      if base[s] < 0 then tail, at = tails[-base[s]], 1 end
    end
  end
  if found[1] == 0 then table.remove(found, 1) end
  return more_at(chars, from, found)
end

-- Characters that a word never starts with (vowel signs and tone marks that
-- follow their consonant, the repetition mark) and that a word never ends
-- with (the vowels written before their consonant).
local follows = {}
for _, c in ipairs {0x0E30, 0x0E31, 0x0E32, 0x0E33, 0x0E34, 0x0E35, 0x0E36, 0x0E37, 0x0E38,
                    0x0E39, 0x0E3A, 0x0E45, 0x0E46, 0x0E47, 0x0E48, 0x0E49, 0x0E4A, 0x0E4B,
                    0x0E4C, 0x0E4D, 0x0E4E} do
  follows[c] = true
end
local leads = {[0x0E40] = true, [0x0E41] = true, [0x0E42] = true, [0x0E43] = true, [0x0E44] = true}

-- Where a run of Thai (code points) may break: the positions i (2 to #chars)
-- before which a new word starts. The fewest pieces win, a character that no
-- word holds counting as many; a run of such characters is one piece, for a
-- break inside a word the dictionary lacks is worse than none.
function thai.breaks(trie, chars)
  local n, unknown = #chars, 1000
  local cost, from, word = {[1] = 0}, {}, {}
  for i = 1, n do
    if cost[i] then
      for _, len in ipairs(thai.words_at(trie, chars, i)) do
        local j = i + len
        if not cost[j] or cost[i] + 1 < cost[j] then cost[j], from[j], word[j] = cost[i] + 1, i, true end
      end
      local j = i + 1
      if not cost[j] or cost[i] + unknown < cost[j] then cost[j], from[j], word[j] = cost[i] + unknown, i, false end
    end
  end
  -- Back from the end: the pieces' starts, unknown ones run together.
  local starts, j = {}, n + 1
  while j > 1 do
    local i = from[j]
    if word[j] or i == 1 or word[i] then starts[#starts + 1] = i end
    j = i
  end
  local points = {}
  for k = #starts, 1, -1 do
    local i = starts[k]
    if i > 1 and not follows[chars[i]] and not leads[chars[i - 1]] then points[#points + 1] = i end
  end
  return points
end

return thai
