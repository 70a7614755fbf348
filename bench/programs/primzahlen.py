# Primzahlen durch Probedivision: eine Schleifenbedingung aus Vergleich und bool-Merker, %, ein
# Aufruf je Zahl
def istPrim(n):
    prim = n > 1
    teiler = 2
    while (teiler * teiler <= n) and prim:
        if n % teiler == 0:
            prim = False
        teiler = teiler + 1
    result = prim
    return result

anzahl = 0
summe = 0
n = 0
while n < 400000:
    if istPrim(n):
        anzahl = anzahl + 1
        summe = (summe + n) % 1000007
    n = n + 1
print("Primzahlen: " + str(anzahl) + ", Summe: " + str(summe))
