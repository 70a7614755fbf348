-- Viele Aufrufe kleiner Funktionen mit Wert- und Referenzparametern
-- (Lua kennt keine Referenzparameter: der neue Wert kommt als Ergebnis zurück.)
local function quadrat(x)
    local result = x * x
    return result
end

local function addiere(wert, summe)
    summe = (summe + wert) % 1000007
    return summe
end

local i = 0
local s = 0
while i < 7200000 do
    s = addiere(quadrat(i % 100), s)
    i = i + 1
end
print("Ergebnis: " .. s)
