-- Eine Spielschleife mit vielen if / elseif auf ganzen Zahlen
local x = 4
local y = 0
local drehung = 0
local punkte = 0
local reihen = 0
local zug = 0
local zufall = 7
while zug < 2500000 do
    zufall = (zufall * 75 + 74) % 65537
    local taste = zufall % 6
    if taste == 0 then
        x = x - 1
    elseif taste == 1 then
        x = x + 1
    elseif taste == 2 then
        drehung = (drehung + 1) % 4
    elseif taste == 3 then
        y = y + 2
    else
        y = y + 1
    end
    if x < 0 then
        x = 0
    elseif x > 9 then
        x = 9
    end
    if y >= 16 then
        if drehung == 0 then
            punkte = punkte + 10
        elseif drehung == 1 then
            punkte = punkte + 20
        elseif (drehung == 2) and (x > 4) then
            punkte = punkte + 40
        else
            punkte = punkte + 5
        end
        reihen = reihen + 1
        y = 0
    end
    zug = zug + 1
end
print("Punkte: " .. punkte .. ", Reihen: " .. reihen .. ", x: " .. x)
