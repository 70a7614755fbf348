-- Eine Gleitkommafunktion mit Division, eine Million Mal mit einem int-Argument aufgerufen
-- (Quadratwurzel nach Newton)
local function wurzel(x)
    x = x + 0.0
    local w = x / 2 + 1
    local k = 0
    while k < 8 do
        w = (w + x / w) / 2
        k = k + 1
    end
    local result = w
    return result
end

local summe = 0.0
local i = 0
while i < 1000000 do
    summe = summe + wurzel(i % 1000)
    i = i + 1
end
print("Summe ungefähr " .. math.floor(summe + 0.5))
