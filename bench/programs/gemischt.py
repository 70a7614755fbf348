# Gleitkomma und ganze Zahlen in einem Ausdruck
summe = 0.0
faktor = 0.25
i = 0
while i < 2500000:
    summe = summe + i % 100 * 0.5 - i % 7 + faktor * (i % 3) + i // 100000
    i = i + 1
print("Summe mal vier: " + str(round(summe * 4)))
