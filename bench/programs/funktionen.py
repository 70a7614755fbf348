# Viele Aufrufe kleiner Funktionen mit Wert- und Referenzparametern
# (Python kennt keine Referenzparameter: der neue Wert kommt als Ergebnis zurück.)
def quadrat(x):
    result = x * x
    return result

def addiere(wert, summe):
    summe = (summe + wert) % 1000007
    return summe

i = 0
s = 0
while i < 7200000:
    s = addiere(quadrat(i % 100), s)
    i = i + 1
print("Ergebnis: " + str(s))
