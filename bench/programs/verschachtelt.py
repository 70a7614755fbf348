# Verschachtelte Schleifen mit if / elif / else
a = 0
b = 0
zaehler = 0
while a < 4000:
    b = 0
    while b < 4000:
        if a < b:
            zaehler = zaehler + 1
        elif a == b:
            zaehler = zaehler + 2
        else:
            zaehler = zaehler - 1
        b = b + 1
    a = a + 1
print("Ergebnis: " + str(zaehler))
