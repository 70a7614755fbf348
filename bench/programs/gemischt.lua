-- Gleitkomma und ganze Zahlen in einem Ausdruck
local summe = 0.0
local faktor = 0.25
local i = 0
while i < 2500000 do
    summe = summe + i % 100 * 0.5 - i % 7 + faktor * (i % 3) + i // 100000
    i = i + 1
end
print("Summe mal vier: " .. math.floor(summe * 4 + 0.5))
