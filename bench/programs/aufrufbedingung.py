# Verschachtelte Schleifen mit einem Funktionsaufruf in der Bedingung der inneren
def innerhalb(spalte, zeile):
    result = spalte < 800 + zeile % 400
    return result

zeile = 0
summe = 0
while zeile < 5000:
    spalte = 0
    while innerhalb(spalte, zeile):
        summe = (summe + spalte * 3 + zeile) % 1000003
        spalte = spalte + 1
    zeile = zeile + 1
print("Ergebnis: " + str(summe))
