# Der Autospieler in Python: dasselbe Programm wie examples/autospieler.bxc, dazu die Spiel-Sandbox,
# deren Funktionen es aufruft, und der kopflose Lauf mit Startwert 1 und Spielfeldausgabe.
#
# Die Sandbox ist so nachgebaut, wie vexo sie ausführt: das Spielfeld als Liste von Reihen mit
# Farbwerten (00BBGGRR), die Steine als 4x4-Raster mit Farbe und Position, derselbe Zufallsgenerator
# (MT19937 mit dem Startwert 1, so gesetzt wie im C++-Standard), dieselbe Verwerfungsregel für
# random, dieselbe Drehtabelle. Das Programm liest zTicks nicht und der Lauf kennt keine
# Schrittgrenze, die Spieluhr braucht es also nicht.
# Das Programm selbst ist eins zu eins übertragen: gleiche Namen, gleiche Schleifen, gleiche
# Rechnungen, keine Listen.
import random
import sys

# ---- Die Sandbox ---------------------------------------------------------------------------

WEISS = 0xFFFFFF
SCHWARZ = 0x000000

# Die Steine in der Reihenfolge des Zufallsindex: Bitcode und Farbe.
STEINARTEN = (
    (0x2222, 0xFFFF00),  # I
    (0x0740, 0xFF0000),  # J
    (0x0710, 0x0080FF),  # L
    (0x0660, 0x00FFFF),  # O
    (0x0630, 0x00FF00),  # S
    (0x0720, 0x800080),  # T
    (0x0360, 0x0000FF),  # Z
)

# Jeder Code und sein Nachfolger eine Vierteldrehung im Uhrzeigersinn weiter; das Quadrat fehlt.
DREHUNGEN = {
    0x2222: 0x0F00, 0x0F00: 0x2222,
    0x0360: 0x4620, 0x4620: 0x0360,
    0x0630: 0x2640, 0x2640: 0x0630,
    0x0710: 0x3220, 0x3220: 0x4700, 0x4700: 0x2260, 0x2260: 0x0710,
    0x0720: 0x2320, 0x2320: 0x2700, 0x2700: 0x2620, 0x2620: 0x0720,
    0x0740: 0x2230, 0x2230: 0x1700, 0x1700: 0x6220, 0x6220: 0x0740,
}

# Die Namen der Farben, die auf dem Spielfeld vorkommen können; jede andere wird "$" und acht
# Hexziffern.
FARBNAMEN = {
    0x000000: "clBlack", 0x000080: "clMaroon", 0x008000: "clGreen", 0x008080: "clOlive",
    0x800000: "clNavy", 0x800080: "clPurple", 0x808000: "clTeal", 0x808080: "clGray",
    0xC0C0C0: "clSilver", 0x0000FF: "clRed", 0x00FF00: "clLime", 0x00FFFF: "clYellow",
    0xFF0000: "clBlue", 0xFF00FF: "clFuchsia", 0xFFFF00: "clAqua", 0xFFFFFF: "clWhite",
    0xC0DCC0: "clMoneyGreen", 0xF0CAA6: "clSkyBlue", 0xF0FBFF: "clCream", 0xA4A0A0: "clMedGray",
}

GROESSTE_SEITE = 1000


class Stein:
    """Ein Stein: ein 4x4-Raster von Farben, seine eigene Farbe und die Spielfeldposition seiner
    Zelle (0, 0)."""

    def __init__(self):
        self.farbe = SCHWARZ
        self.x = 0
        self.y = 0
        self.zellen = [[WEISS] * 4 for _ in range(4)]


def steinLeeren(st):
    for zeile in st.zellen:
        for c in range(4):
            zeile[c] = WEISS
    st.farbe = WEISS
    st.x = 0
    st.y = 0


# Die Zelle in Spalte c und Reihe r ist Bit 4*r + (3 - c) des Codes.
def steinSetzen(st, code):
    for r in range(4):
        zeile = st.zellen[r]
        for c in range(3, -1, -1):
            zeile[c] = st.farbe if code & 1 else WEISS
            code >>= 1


# Ein Bit für jede Zelle, die genau die Farbe des Steins hat.
def steinCode(st):
    code = 0
    for r in range(3, -1, -1):
        zeile = st.zellen[r]
        for c in range(4):
            code = code * 2 + (1 if zeile[c] == st.farbe else 0)
    return code


def steinUebernehmen(ziel, quelle):
    code = steinCode(quelle)
    ziel.x = quelle.x
    ziel.y = quelle.y
    ziel.farbe = quelle.farbe
    steinSetzen(ziel, code)


def steinDrehen(st):
    code = steinCode(st)
    gedreht = DREHUNGEN.get(code, code)
    if gedreht != code:
        steinSetzen(st, gedreht)


spielfeld = []
# Die Spielfeldgröße, von init gesetzt: field fragt sie bei jedem Aufruf, so kostet sie keinen
# Funktionsaufruf.
sbBreite = 0
sbHoehe = 0
spielstein = Stein()
virtuellerStein = Stein()
vorschau = Stein()
sbPunkte = 0
sbReihen = 0
sbLevel = 0
generator = random.Random()


def seedRandom(startwert):
    # Derselbe Anfangszustand wie beim MT19937 des C++-Standards; der Index 624 lässt den
    # Generator vor der ersten Zahl einmal neu mischen, wie dort.
    zustand = [startwert & 0xFFFFFFFF]
    for i in range(1, 624):
        vorher = zustand[i - 1]
        zustand.append((1812433253 * (vorher ^ (vorher >> 30)) + i) & 0xFFFFFFFF)
    generator.setstate((3, tuple(zustand) + (624,), None))


def getRandom(bereich):
    if bereich <= 0:
        return 0
    # Verwerfen hält jeden Wert gleich wahrscheinlich.
    grenze = 0xFFFFFFFF - (0x100000000 % bereich)
    x = generator.getrandbits(32)
    while x > grenze:
        x = generator.getrandbits(32)
    return x % bereich


def message(text):
    print(text)


def init(cols, rows):
    global spielfeld, sbBreite, sbHoehe
    if cols <= 0:
        message("Warnung: Funktion init: Parameter cols muss größer 0 sein!")
        cols = 1
    if rows <= 0:
        message("Warnung: Funktion init: Parameter rows muss größer 0 sein!")
        rows = 1
    if cols > GROESSTE_SEITE:
        message("Warnung: Funktion init: Parameter cols darf höchstens " + str(GROESSTE_SEITE) + " sein!")
        cols = GROESSTE_SEITE
    if rows > GROESSTE_SEITE:
        message("Warnung: Funktion init: Parameter rows darf höchstens " + str(GROESSTE_SEITE) + " sein!")
        rows = GROESSTE_SEITE
    spielfeld = [[WEISS] * cols for _ in range(rows)]
    sbBreite = cols
    sbHoehe = rows
    steinLeeren(spielstein)
    steinLeeren(vorschau)
    steinLeeren(virtuellerStein)


def zWidth():
    return sbBreite


def feldGueltig(col, row):
    return 0 <= col < sbBreite and 0 <= row < sbHoehe


# Legt die farbigen Zellen des Spielsteins aufs Spielfeld; was außerhalb liegt, fällt weg.
def steinAblegen(st):
    for r in range(4):
        for c in range(4):
            farbe = st.zellen[r][c]
            if farbe != WEISS and feldGueltig(c + st.x, r + st.y):
                spielfeld[r + st.y][c + st.x] = farbe


def nextStone():
    steinAblegen(spielstein)
    steinUebernehmen(spielstein, vorschau)
    spielstein.x = zWidth() // 2 - 1
    if steinCode(spielstein) != 0x2222:
        spielstein.y = -1
    steinUebernehmen(virtuellerStein, spielstein)
    code, farbe = STEINARTEN[getRandom(len(STEINARTEN))]
    vorschau.farbe = farbe
    steinSetzen(vorschau, code)


def actionDown():
    virtuellerStein.y += 1


def actionLeft():
    virtuellerStein.x -= 1


def actionRight():
    virtuellerStein.x += 1


def actionRotate():
    steinDrehen(virtuellerStein)


def commitAction():
    steinUebernehmen(spielstein, virtuellerStein)


def rollbackAction():
    steinUebernehmen(virtuellerStein, spielstein)


def stone(col, row):
    return 0 <= col < 4 and 0 <= row < 4 and virtuellerStein.zellen[row][col] != WEISS


# Außerhalb des Spielfelds gilt jede Zelle als belegt.
def field(col, row):
    if 0 <= col < sbBreite and 0 <= row < sbHoehe:
        return spielfeld[row][col] != WEISS
    return True


# Reihe 0 wird nie gelöscht: sie ist schon die Reihe, die geleert nach oben wandert.
def deleteRow(row):
    if row <= 0 or row >= len(spielfeld):
        return
    zeile = spielfeld.pop(row)
    for c in range(len(zeile)):
        zeile[c] = WEISS
    spielfeld.insert(0, zeile)


def setPoints(count):
    global sbPunkte
    sbPunkte = count


def setLines(count):
    global sbReihen
    sbReihen = count


def setLevel(count):
    global sbLevel
    sbLevel = count


def zPosX():
    return virtuellerStein.x


def zPosY():
    return virtuellerStein.y


def farbText(farbe):
    name = FARBNAMEN.get(farbe)
    return name if name is not None else "$%08X" % farbe


# ---- Das Programm ---------------------------------------------------------------------------

breite = 10
hoehe = 16
maxSteine = 300

ax = 0
ay = 0
bx = 0
by = 0
cx = 0
cy = 0
dx = 0
dy = 0

px = 0
py = 0

gefunden = False
besterWert = 0
besteDrehung = 0
besteSpalte = 0

punkte = 0
reihen = 0
stufe = 1
steine = 0
spielLaeuft = True


# Merkt sich die Lage der vier Zellen des virtuellen Steins in ax, ay bis dx, dy.
def zellenLesen():
    global ax, ay, bx, by, cx, cy, dx, dy
    n = 0
    zeile = 0
    while zeile < 4:
        spalte = 0
        while spalte < 4:
            if stone(spalte, zeile):
                n = n + 1
                if n == 1:
                    ax = spalte
                    ay = zeile
                elif n == 2:
                    bx = spalte
                    by = zeile
                elif n == 3:
                    cx = spalte
                    cy = zeile
                else:
                    dx = spalte
                    dy = zeile
            spalte = spalte + 1
        zeile = zeile + 1


# Eine Zahl, die die Form eindeutig beschreibt: gleiche Zahl, gleiche Form.
def formNummer():
    nummer = ax + (4 * ay)
    nummer = nummer + (16 * (bx + (4 * by)))
    nummer = nummer + (256 * (cx + (4 * cy)))
    nummer = nummer + (4096 * (dx + (4 * dy)))
    result = nummer
    return result


# Hätte der Stein mit der linken oberen Kastenecke bei (x, y) Platz?
def passtBei(x, y):
    result = not (field(x + ax, y + ay) or field(x + bx, y + by) or field(x + cx, y + cy) or field(x + dx, y + dy))
    return result


# Ist die Zelle (x, y) belegt, wenn der Stein an der Landestelle (px, py) liegt?
def belegt(x, y):
    result = field(x, y) or stone(x - px, y - py)
    return result


# Wäre die Zeile mit dem Stein an der Landestelle voll?
def reiheVoll(y):
    voll = True
    x = 0
    while (x < breite) and voll:
        voll = belegt(x, y)
        x = x + 1
    result = voll
    return result


# Wie viele Nachbarn links, rechts und unten sind Rand oder liegende Steine?
def beruehrungen(x, y):
    anzahl = 0
    if field(x - 1, y):
        anzahl = anzahl + 1
    if field(x + 1, y):
        anzahl = anzahl + 1
    if field(x, y + 1):
        anzahl = anzahl + 1
    result = anzahl
    return result


# Berührungen zählen plus, ein leeres Feld direkt unter der Steinzelle zählt minus.
def zelleBewerten(x, y):
    wert = 5 * beruehrungen(x, y)
    if not belegt(x, y + 1):
        wert = wert - 40
    result = wert
    return result


# Bewertet die Landestelle (px, py) des virtuellen Steins.
def bewerten():
    volle = 0
    if reiheVoll(py + ay):
        volle = volle + 1
    if (by != ay) and reiheVoll(py + by):
        volle = volle + 1
    if (cy != by) and reiheVoll(py + cy):
        volle = volle + 1
    if (dy != cy) and reiheVoll(py + dy):
        volle = volle + 1
    wert = volle * 100
    wert = wert + zelleBewerten(px + ax, py + ay)
    wert = wert + zelleBewerten(px + bx, py + by)
    wert = wert + zelleBewerten(px + cx, py + cy)
    wert = wert + zelleBewerten(px + dx, py + dy)
    wert = wert - (5 * (hoehe - (py + ay)))
    result = wert
    return result


# Probiert jede Drehung und jede erreichbare Spalte aus und merkt sich den besten Zug.
def zugWaehlen():
    global gefunden, besterWert, besteDrehung, besteSpalte, px, py
    gefunden = False
    rollbackAction()
    startX = zPosX()
    startY = zPosY()
    form0 = -1
    form1 = -1
    drehung = 0
    while drehung < 4:
        zellenLesen()
        form = formNummer()
        neu = (form != form0) and (form != form1)
        if neu and passtBei(startX, startY):
            x = startX
            while passtBei(x - 1, startY):
                x = x - 1
            while passtBei(x, startY):
                px = x
                py = startY
                while passtBei(px, py + 1):
                    py = py + 1
                wert = bewerten()
                if (not gefunden) or (wert > besterWert):
                    gefunden = True
                    besterWert = wert
                    besteDrehung = drehung
                    besteSpalte = x
                x = x + 1
        if drehung == 0:
            form0 = form
        elif drehung == 1:
            form1 = form
        actionRotate()
        drehung = drehung + 1
    rollbackAction()


# Dreht den Stein, schiebt ihn in die gewählte Spalte und lässt ihn fallen.
def ausfuehren():
    rollbackAction()
    k = 0
    while k < besteDrehung:
        actionRotate()
        commitAction()
        k = k + 1
    while zPosX() > besteSpalte:
        actionLeft()
        commitAction()
    while zPosX() < besteSpalte:
        actionRight()
        commitAction()
    zellenLesen()
    while passtBei(zPosX(), zPosY() + 1):
        actionDown()
        commitAction()


# Ist jede Zelle der Zeile auf dem Spielfeld belegt?
def reiheFertig(y):
    voll = True
    x = 0
    while (x < breite) and voll:
        voll = field(x, y)
        x = x + 1
    result = voll
    return result


# Löscht alle vollen Reihen von unten nach oben und gibt ihre Anzahl zurück.
def reihenLoeschen():
    anzahl = 0
    zeile = hoehe - 1
    while zeile > 0:
        if reiheFertig(zeile):
            deleteRow(zeile)
            anzahl = anzahl + 1
        else:
            zeile = zeile - 1
    result = anzahl
    return result


def punkteFuer(anzahl):
    basis = 0
    if anzahl == 1:
        basis = 40
    elif anzahl == 2:
        basis = 100
    elif anzahl == 3:
        basis = 300
    elif anzahl >= 4:
        basis = 1200
    result = basis * stufe
    return result


# ---- Der Lauf: vexo run --seed 1 --board ----------------------------------------------------

sys.stdout.reconfigure(encoding="utf-8", newline="\n")
init(10, 16)  # die Spielfeldgröße des Laufs, bevor das Programm startet
seedRandom(int(sys.argv[1]) if len(sys.argv) > 1 else 1)  # wie vexo --seed

init(breite, hoehe)
nextStone()
nextStone()
setPoints(punkte)
setLines(reihen)
setLevel(stufe)

while spielLaeuft:
    zellenLesen()
    if not passtBei(zPosX(), zPosY()):
        spielLaeuft = False
        message("Kein Platz mehr für den neuen Stein: Spiel vorbei.")
    else:
        zugWaehlen()
        ausfuehren()
        nextStone()
        steine = steine + 1
        geloescht = reihenLoeschen()
        if geloescht > 0:
            punkte = punkte + punkteFuer(geloescht)
            reihen = reihen + geloescht
            stufe = 1 + (reihen // 10)
            setPoints(punkte)
            setLines(reihen)
            setLevel(stufe)
        if steine >= maxSteine:
            spielLaeuft = False
            message("Ziel erreicht: " + str(maxSteine) + " Steine gesetzt.")

message("Ergebnis: " + str(reihen) + " Reihen, " + str(punkte) + " Punkte, " + str(steine) + " Steine.")

for reihe in spielfeld:
    print(",".join(farbText(farbe) for farbe in reihe))
print("Level " + str(sbLevel) + ", Punkte " + str(sbPunkte) + ", Reihen " + str(sbReihen))
