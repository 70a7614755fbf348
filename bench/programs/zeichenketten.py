# Zeichenketten verketten
s = ""
i = 0
laenge = 0
runden = 0
while i < 9000000:
    s = s + "ab"
    laenge = laenge + 2
    if laenge >= 60:
        s = ""
        laenge = 0
        runden = runden + 1
    i = i + 1
print("Runden: " + str(runden) + ", Rest: " + s)
