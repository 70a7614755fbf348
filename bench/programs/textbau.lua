-- Texte aus Zahlen zusammensetzen
local zeile = ""
local i = 0
local n = 0
local zeilen = 0
while i < 2000005 do
    zeile = zeile .. i .. ":" .. i % 7 .. ";"
    n = n + 1
    if n == 12 then
        zeile = "Zeile " .. zeilen .. " "
        zeilen = zeilen + 1
        n = 0
    end
    i = i + 1
end
print(zeile)
print("Zeilen: " .. zeilen)
