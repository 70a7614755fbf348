# Eine Spielschleife mit vielen if / elseif auf ganzen Zahlen
x = 4
y = 0
drehung = 0
punkte = 0
reihen = 0
zug = 0
zufall = 7
while zug < 2500000:
    zufall = (zufall * 75 + 74) % 65537
    taste = zufall % 6
    if taste == 0:
        x = x - 1
    elif taste == 1:
        x = x + 1
    elif taste == 2:
        drehung = (drehung + 1) % 4
    elif taste == 3:
        y = y + 2
    else:
        y = y + 1
    if x < 0:
        x = 0
    elif x > 9:
        x = 9
    if y >= 16:
        if drehung == 0:
            punkte = punkte + 10
        elif drehung == 1:
            punkte = punkte + 20
        elif (drehung == 2) and (x > 4):
            punkte = punkte + 40
        else:
            punkte = punkte + 5
        reihen = reihen + 1
        y = 0
    zug = zug + 1
print("Punkte: " + str(punkte) + ", Reihen: " + str(reihen) + ", x: " + str(x))
