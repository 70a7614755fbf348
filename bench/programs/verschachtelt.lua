-- Verschachtelte Schleifen mit if / elseif / else
local a = 0
local b = 0
local zaehler = 0
while a < 4000 do
    b = 0
    while b < 4000 do
        if a < b then
            zaehler = zaehler + 1
        elseif a == b then
            zaehler = zaehler + 2
        else
            zaehler = zaehler - 1
        end
        b = b + 1
    end
    a = a + 1
end
print("Ergebnis: " .. zaehler)
