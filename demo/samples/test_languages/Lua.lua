-- Sums the values of a table.
local function sum(values)
  local total = 0
  for _, v in ipairs(values) do
    total = total + v
  end
  return total
end

print("sum = " .. sum({1, 2, 3, 4}))
