-- Verschachtelte Schleifen mit einem Funktionsaufruf in der Bedingung der inneren
local function innerhalb(spalte, zeile)
    local result = spalte < 800 + zeile % 400
    return result
end

local zeile = 0
local summe = 0
while zeile < 5000 do
    local spalte = 0
    while innerhalb(spalte, zeile) do
        summe = (summe + spalte * 3 + zeile) % 1000003
        spalte = spalte + 1
    end
    zeile = zeile + 1
end
print("Ergebnis: " .. summe)
