# Ganzzahlschleife: Rest und Vergleiche
n = 18000000
i = 0
summe = 0
while i < n:
    if i % 3 == 0:
        summe = summe + i % 7
    i = i + 1
print("Ergebnis: " + str(summe))
