-- Primzahlen durch Probedivision: eine Schleifenbedingung aus Vergleich und bool-Merker, %, ein
-- Aufruf je Zahl
local function istPrim(n)
    local prim = n > 1
    local teiler = 2
    while (teiler * teiler <= n) and prim do
        if n % teiler == 0 then
            prim = false
        end
        teiler = teiler + 1
    end
    local result = prim
    return result
end

local anzahl = 0
local summe = 0
local n = 0
while n < 400000 do
    if istPrim(n) then
        anzahl = anzahl + 1
        summe = (summe + n) % 1000007
    end
    n = n + 1
end
print("Primzahlen: " .. anzahl .. ", Summe: " .. summe)
