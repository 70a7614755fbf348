-- Der Autospieler in Lua: dasselbe Programm wie examples/autospieler.bxc und autospieler.py, dazu
-- die Spiel-Sandbox, deren Funktionen es aufruft, und der kopflose Lauf mit Startwert und
-- Spielfeldausgabe.
--
-- Die Sandbox ist so nachgebaut wie in autospieler.py: das Spielfeld als Liste von Reihen mit
-- Farbwerten (00BBGGRR), die Steine als 4x4-Raster mit Farbe und Position, derselbe Zufallsgenerator
-- (MT19937, hier ausgeschrieben, da Lua ihn nicht mitbringt), dieselbe Verwerfungsregel für random,
-- dieselbe Drehtabelle. Lua zählt Listen ab 1: Spalten, Reihen und Zellen behalten ihre Nummern ab
-- 0, der Zugriff addiert 1.
-- Das Programm selbst ist eins zu eins übertragen: gleiche Namen, gleiche Schleifen, gleiche
-- Rechnungen, keine Listen, jede Variable local.

-- ---- Die Sandbox ---------------------------------------------------------------------------

local WEISS = 0xFFFFFF
local SCHWARZ = 0x000000

-- Die Steine in der Reihenfolge des Zufallsindex: Bitcode und Farbe.
local STEINARTEN = {
    {0x2222, 0xFFFF00}, -- I
    {0x0740, 0xFF0000}, -- J
    {0x0710, 0x0080FF}, -- L
    {0x0660, 0x00FFFF}, -- O
    {0x0630, 0x00FF00}, -- S
    {0x0720, 0x800080}, -- T
    {0x0360, 0x0000FF}, -- Z
}

-- Jeder Code und sein Nachfolger eine Vierteldrehung im Uhrzeigersinn weiter; das Quadrat fehlt.
local DREHUNGEN = {
    [0x2222] = 0x0F00, [0x0F00] = 0x2222,
    [0x0360] = 0x4620, [0x4620] = 0x0360,
    [0x0630] = 0x2640, [0x2640] = 0x0630,
    [0x0710] = 0x3220, [0x3220] = 0x4700, [0x4700] = 0x2260, [0x2260] = 0x0710,
    [0x0720] = 0x2320, [0x2320] = 0x2700, [0x2700] = 0x2620, [0x2620] = 0x0720,
    [0x0740] = 0x2230, [0x2230] = 0x1700, [0x1700] = 0x6220, [0x6220] = 0x0740,
}

-- Die Namen der Farben, die auf dem Spielfeld vorkommen können; jede andere wird "$" und acht
-- Hexziffern.
local FARBNAMEN = {
    [0x000000] = "clBlack", [0x000080] = "clMaroon", [0x008000] = "clGreen", [0x008080] = "clOlive",
    [0x800000] = "clNavy", [0x800080] = "clPurple", [0x808000] = "clTeal", [0x808080] = "clGray",
    [0xC0C0C0] = "clSilver", [0x0000FF] = "clRed", [0x00FF00] = "clLime", [0x00FFFF] = "clYellow",
    [0xFF0000] = "clBlue", [0xFF00FF] = "clFuchsia", [0xFFFF00] = "clAqua", [0xFFFFFF] = "clWhite",
    [0xC0DCC0] = "clMoneyGreen", [0xF0CAA6] = "clSkyBlue", [0xF0FBFF] = "clCream", [0xA4A0A0] = "clMedGray",
}

local GROESSTE_SEITE = 1000

-- Ein Stein: ein 4x4-Raster von Farben, seine eigene Farbe und die Spielfeldposition seiner
-- Zelle (0, 0).
local function neuerStein()
    local zellen = {}
    for r = 1, 4 do
        zellen[r] = {WEISS, WEISS, WEISS, WEISS}
    end
    return {farbe = SCHWARZ, x = 0, y = 0, zellen = zellen}
end

local function steinLeeren(st)
    for r = 1, 4 do
        local zeile = st.zellen[r]
        for c = 1, 4 do
            zeile[c] = WEISS
        end
    end
    st.farbe = WEISS
    st.x = 0
    st.y = 0
end

-- Die Zelle in Spalte c und Reihe r ist Bit 4*r + (3 - c) des Codes.
local function steinSetzen(st, code)
    for r = 0, 3 do
        local zeile = st.zellen[r + 1]
        for c = 3, 0, -1 do
            if code & 1 ~= 0 then
                zeile[c + 1] = st.farbe
            else
                zeile[c + 1] = WEISS
            end
            code = code >> 1
        end
    end
end

-- Ein Bit für jede Zelle, die genau die Farbe des Steins hat.
local function steinCode(st)
    local code = 0
    for r = 3, 0, -1 do
        local zeile = st.zellen[r + 1]
        for c = 0, 3 do
            code = code * 2 + (zeile[c + 1] == st.farbe and 1 or 0)
        end
    end
    return code
end

local function steinUebernehmen(ziel, quelle)
    local code = steinCode(quelle)
    ziel.x = quelle.x
    ziel.y = quelle.y
    ziel.farbe = quelle.farbe
    steinSetzen(ziel, code)
end

local function steinDrehen(st)
    local code = steinCode(st)
    local gedreht = DREHUNGEN[code] or code
    if gedreht ~= code then
        steinSetzen(st, gedreht)
    end
end

local spielfeld = {}
-- Die Spielfeldgröße, von init gesetzt: field fragt sie bei jedem Aufruf, so kostet sie keinen
-- Funktionsaufruf.
local sbBreite = 0
local sbHoehe = 0
local spielstein = neuerStein()
local virtuellerStein = neuerStein()
local vorschau = neuerStein()
local sbPunkte = 0
local sbReihen = 0
local sbLevel = 0

-- MT19937, 32 Bit: derselbe Anfangszustand wie beim Generator des C++-Standards; der Index 624
-- lässt ihn vor der ersten Zahl einmal neu mischen, wie dort.
local mt = {}
local mtIndex = 624

local function seedRandom(startwert)
    mt[0] = startwert & 0xFFFFFFFF
    for i = 1, 623 do
        local vorher = mt[i - 1]
        mt[i] = (1812433253 * (vorher ~ (vorher >> 30)) + i) & 0xFFFFFFFF
    end
    mtIndex = 624
end

local function naechsteZufallszahl()
    if mtIndex >= 624 then
        for i = 0, 623 do
            local y = (mt[i] & 0x80000000) | (mt[(i + 1) % 624] & 0x7FFFFFFF)
            local neu = mt[(i + 397) % 624] ~ (y >> 1)
            if y & 1 ~= 0 then
                neu = neu ~ 0x9908B0DF
            end
            mt[i] = neu
        end
        mtIndex = 0
    end
    local y = mt[mtIndex]
    mtIndex = mtIndex + 1
    y = y ~ (y >> 11)
    y = y ~ ((y << 7) & 0x9D2C5680)
    y = y ~ ((y << 15) & 0xEFC60000)
    y = y ~ (y >> 18)
    return y
end

local function getRandom(bereich)
    if bereich <= 0 then
        return 0
    end
    -- Verwerfen hält jeden Wert gleich wahrscheinlich.
    local grenze = 0xFFFFFFFF - (0x100000000 % bereich)
    local x = naechsteZufallszahl()
    while x > grenze do
        x = naechsteZufallszahl()
    end
    return x % bereich
end

local function message(text)
    print(text)
end

local function init(cols, rows)
    if cols <= 0 then
        message("Warnung: Funktion init: Parameter cols muss größer 0 sein!")
        cols = 1
    end
    if rows <= 0 then
        message("Warnung: Funktion init: Parameter rows muss größer 0 sein!")
        rows = 1
    end
    if cols > GROESSTE_SEITE then
        message("Warnung: Funktion init: Parameter cols darf höchstens " .. GROESSTE_SEITE .. " sein!")
        cols = GROESSTE_SEITE
    end
    if rows > GROESSTE_SEITE then
        message("Warnung: Funktion init: Parameter rows darf höchstens " .. GROESSTE_SEITE .. " sein!")
        rows = GROESSTE_SEITE
    end
    spielfeld = {}
    for r = 1, rows do
        local zeile = {}
        for c = 1, cols do
            zeile[c] = WEISS
        end
        spielfeld[r] = zeile
    end
    sbBreite = cols
    sbHoehe = rows
    steinLeeren(spielstein)
    steinLeeren(vorschau)
    steinLeeren(virtuellerStein)
end

local function zWidth()
    return sbBreite
end

local function feldGueltig(col, row)
    return 0 <= col and col < sbBreite and 0 <= row and row < sbHoehe
end

-- Legt die farbigen Zellen des Spielsteins aufs Spielfeld; was außerhalb liegt, fällt weg.
local function steinAblegen(st)
    for r = 0, 3 do
        for c = 0, 3 do
            local farbe = st.zellen[r + 1][c + 1]
            if farbe ~= WEISS and feldGueltig(c + st.x, r + st.y) then
                spielfeld[r + st.y + 1][c + st.x + 1] = farbe
            end
        end
    end
end

local function nextStone()
    steinAblegen(spielstein)
    steinUebernehmen(spielstein, vorschau)
    spielstein.x = zWidth() // 2 - 1
    if steinCode(spielstein) ~= 0x2222 then
        spielstein.y = -1
    end
    steinUebernehmen(virtuellerStein, spielstein)
    local art = STEINARTEN[getRandom(#STEINARTEN) + 1]
    vorschau.farbe = art[2]
    steinSetzen(vorschau, art[1])
end

local function actionDown()
    virtuellerStein.y = virtuellerStein.y + 1
end

local function actionLeft()
    virtuellerStein.x = virtuellerStein.x - 1
end

local function actionRight()
    virtuellerStein.x = virtuellerStein.x + 1
end

local function actionRotate()
    steinDrehen(virtuellerStein)
end

local function commitAction()
    steinUebernehmen(spielstein, virtuellerStein)
end

local function rollbackAction()
    steinUebernehmen(virtuellerStein, spielstein)
end

local function stone(col, row)
    return 0 <= col and col < 4 and 0 <= row and row < 4 and virtuellerStein.zellen[row + 1][col + 1] ~= WEISS
end

-- Außerhalb des Spielfelds gilt jede Zelle als belegt.
local function field(col, row)
    if 0 <= col and col < sbBreite and 0 <= row and row < sbHoehe then
        return spielfeld[row + 1][col + 1] ~= WEISS
    end
    return true
end

-- Reihe 0 wird nie gelöscht: sie ist schon die Reihe, die geleert nach oben wandert.
local function deleteRow(row)
    if row <= 0 or row >= #spielfeld then
        return
    end
    local zeile = table.remove(spielfeld, row + 1)
    for c = 1, #zeile do
        zeile[c] = WEISS
    end
    table.insert(spielfeld, 1, zeile)
end

local function setPoints(count)
    sbPunkte = count
end

local function setLines(count)
    sbReihen = count
end

local function setLevel(count)
    sbLevel = count
end

local function zPosX()
    return virtuellerStein.x
end

local function zPosY()
    return virtuellerStein.y
end

local function farbText(farbe)
    return FARBNAMEN[farbe] or string.format("$%08X", farbe)
end

-- ---- Das Programm ---------------------------------------------------------------------------

local breite = 10
local hoehe = 16
local maxSteine = 300

local ax = 0
local ay = 0
local bx = 0
local by = 0
local cx = 0
local cy = 0
local dx = 0
local dy = 0

local px = 0
local py = 0

local gefunden = false
local besterWert = 0
local besteDrehung = 0
local besteSpalte = 0

local punkte = 0
local reihen = 0
local stufe = 1
local steine = 0
local spielLaeuft = true

-- Merkt sich die Lage der vier Zellen des virtuellen Steins in ax, ay bis dx, dy.
local function zellenLesen()
    local n = 0
    local zeile = 0
    while zeile < 4 do
        local spalte = 0
        while spalte < 4 do
            if stone(spalte, zeile) then
                n = n + 1
                if n == 1 then
                    ax = spalte
                    ay = zeile
                elseif n == 2 then
                    bx = spalte
                    by = zeile
                elseif n == 3 then
                    cx = spalte
                    cy = zeile
                else
                    dx = spalte
                    dy = zeile
                end
            end
            spalte = spalte + 1
        end
        zeile = zeile + 1
    end
end

-- Eine Zahl, die die Form eindeutig beschreibt: gleiche Zahl, gleiche Form.
local function formNummer()
    local nummer = ax + (4 * ay)
    nummer = nummer + (16 * (bx + (4 * by)))
    nummer = nummer + (256 * (cx + (4 * cy)))
    nummer = nummer + (4096 * (dx + (4 * dy)))
    local result = nummer
    return result
end

-- Hätte der Stein mit der linken oberen Kastenecke bei (x, y) Platz?
local function passtBei(x, y)
    local result = not (field(x + ax, y + ay) or field(x + bx, y + by) or field(x + cx, y + cy) or field(x + dx, y + dy))
    return result
end

-- Ist die Zelle (x, y) belegt, wenn der Stein an der Landestelle (px, py) liegt?
local function belegt(x, y)
    local result = field(x, y) or stone(x - px, y - py)
    return result
end

-- Wäre die Zeile mit dem Stein an der Landestelle voll?
local function reiheVoll(y)
    local voll = true
    local x = 0
    while (x < breite) and voll do
        voll = belegt(x, y)
        x = x + 1
    end
    local result = voll
    return result
end

-- Wie viele Nachbarn links, rechts und unten sind Rand oder liegende Steine?
local function beruehrungen(x, y)
    local anzahl = 0
    if field(x - 1, y) then
        anzahl = anzahl + 1
    end
    if field(x + 1, y) then
        anzahl = anzahl + 1
    end
    if field(x, y + 1) then
        anzahl = anzahl + 1
    end
    local result = anzahl
    return result
end

-- Berührungen zählen plus, ein leeres Feld direkt unter der Steinzelle zählt minus.
local function zelleBewerten(x, y)
    local wert = 5 * beruehrungen(x, y)
    if not belegt(x, y + 1) then
        wert = wert - 40
    end
    local result = wert
    return result
end

-- Bewertet die Landestelle (px, py) des virtuellen Steins.
local function bewerten()
    local volle = 0
    if reiheVoll(py + ay) then
        volle = volle + 1
    end
    if (by ~= ay) and reiheVoll(py + by) then
        volle = volle + 1
    end
    if (cy ~= by) and reiheVoll(py + cy) then
        volle = volle + 1
    end
    if (dy ~= cy) and reiheVoll(py + dy) then
        volle = volle + 1
    end
    local wert = volle * 100
    wert = wert + zelleBewerten(px + ax, py + ay)
    wert = wert + zelleBewerten(px + bx, py + by)
    wert = wert + zelleBewerten(px + cx, py + cy)
    wert = wert + zelleBewerten(px + dx, py + dy)
    wert = wert - (5 * (hoehe - (py + ay)))
    local result = wert
    return result
end

-- Probiert jede Drehung und jede erreichbare Spalte aus und merkt sich den besten Zug.
local function zugWaehlen()
    gefunden = false
    rollbackAction()
    local startX = zPosX()
    local startY = zPosY()
    local form0 = -1
    local form1 = -1
    local drehung = 0
    while drehung < 4 do
        zellenLesen()
        local form = formNummer()
        local neu = (form ~= form0) and (form ~= form1)
        if neu and passtBei(startX, startY) then
            local x = startX
            while passtBei(x - 1, startY) do
                x = x - 1
            end
            while passtBei(x, startY) do
                px = x
                py = startY
                while passtBei(px, py + 1) do
                    py = py + 1
                end
                local wert = bewerten()
                if (not gefunden) or (wert > besterWert) then
                    gefunden = true
                    besterWert = wert
                    besteDrehung = drehung
                    besteSpalte = x
                end
                x = x + 1
            end
        end
        if drehung == 0 then
            form0 = form
        elseif drehung == 1 then
            form1 = form
        end
        actionRotate()
        drehung = drehung + 1
    end
    rollbackAction()
end

-- Dreht den Stein, schiebt ihn in die gewählte Spalte und lässt ihn fallen.
local function ausfuehren()
    rollbackAction()
    local k = 0
    while k < besteDrehung do
        actionRotate()
        commitAction()
        k = k + 1
    end
    while zPosX() > besteSpalte do
        actionLeft()
        commitAction()
    end
    while zPosX() < besteSpalte do
        actionRight()
        commitAction()
    end
    zellenLesen()
    while passtBei(zPosX(), zPosY() + 1) do
        actionDown()
        commitAction()
    end
end

-- Ist jede Zelle der Zeile auf dem Spielfeld belegt?
local function reiheFertig(y)
    local voll = true
    local x = 0
    while (x < breite) and voll do
        voll = field(x, y)
        x = x + 1
    end
    local result = voll
    return result
end

-- Löscht alle vollen Reihen von unten nach oben und gibt ihre Anzahl zurück.
local function reihenLoeschen()
    local anzahl = 0
    local zeile = hoehe - 1
    while zeile > 0 do
        if reiheFertig(zeile) then
            deleteRow(zeile)
            anzahl = anzahl + 1
        else
            zeile = zeile - 1
        end
    end
    local result = anzahl
    return result
end

local function punkteFuer(anzahl)
    local basis = 0
    if anzahl == 1 then
        basis = 40
    elseif anzahl == 2 then
        basis = 100
    elseif anzahl == 3 then
        basis = 300
    elseif anzahl >= 4 then
        basis = 1200
    end
    local result = basis * stufe
    return result
end

-- ---- Der Lauf: vexo run --seed N --board ----------------------------------------------------

init(10, 16) -- die Spielfeldgröße des Laufs, bevor das Programm startet
seedRandom(arg[1] and math.tointeger(tonumber(arg[1])) or 1) -- wie vexo --seed

init(breite, hoehe)
nextStone()
nextStone()
setPoints(punkte)
setLines(reihen)
setLevel(stufe)

while spielLaeuft do
    zellenLesen()
    if not passtBei(zPosX(), zPosY()) then
        spielLaeuft = false
        message("Kein Platz mehr für den neuen Stein: Spiel vorbei.")
    else
        zugWaehlen()
        ausfuehren()
        nextStone()
        steine = steine + 1
        local geloescht = reihenLoeschen()
        if geloescht > 0 then
            punkte = punkte + punkteFuer(geloescht)
            reihen = reihen + geloescht
            stufe = 1 + (reihen // 10)
            setPoints(punkte)
            setLines(reihen)
            setLevel(stufe)
        end
        if steine >= maxSteine then
            spielLaeuft = false
            message("Ziel erreicht: " .. maxSteine .. " Steine gesetzt.")
        end
    end
end

message("Ergebnis: " .. reihen .. " Reihen, " .. punkte .. " Punkte, " .. steine .. " Steine.")

for r = 1, #spielfeld do
    local reihe = spielfeld[r]
    local namen = {}
    for c = 1, #reihe do
        namen[c] = farbText(reihe[c])
    end
    print(table.concat(namen, ","))
end
print("Level " .. sbLevel .. ", Punkte " .. sbPunkte .. ", Reihen " .. sbReihen)
