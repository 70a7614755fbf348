-- Zeichenketten verketten
local s = ""
local i = 0
local laenge = 0
local runden = 0
while i < 9000000 do
    s = s .. "ab"
    laenge = laenge + 2
    if laenge >= 60 then
        s = ""
        laenge = 0
        runden = runden + 1
    end
    i = i + 1
end
print("Runden: " .. runden .. ", Rest: " .. s)
