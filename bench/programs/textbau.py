# Texte aus Zahlen zusammensetzen
zeile = ""
i = 0
n = 0
zeilen = 0
while i < 2000005:
    zeile = zeile + str(i) + ":" + str(i % 7) + ";"
    n = n + 1
    if n == 12:
        zeile = "Zeile " + str(zeilen) + " "
        zeilen = zeilen + 1
        n = 0
    i = i + 1
print(zeile)
print("Zeilen: " + str(zeilen))
