-- Ganzzahlschleife: Rest und Vergleiche
local n = 18000000
local i = 0
local summe = 0
while i < n do
    if i % 3 == 0 then
        summe = summe + i % 7
    end
    i = i + 1
end
print("Ergebnis: " .. summe)
