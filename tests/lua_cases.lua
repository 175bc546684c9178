-- What the texlua tests share: a case's check, which prints it when it fails,
-- and the end, whose status says whether any did.
local cases = {failed = 0}

function cases.check(what, got, want)
  if got ~= want then
    cases.failed = cases.failed + 1
    print(string.format("FAIL %s: got %q, want %q", what, tostring(got), tostring(want)))
  end
end

function cases.finish()
  if cases.failed > 0 then os.exit(1) end
  print("all cases passed")
end

return cases
