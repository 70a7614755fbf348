# Eine Gleitkommafunktion mit Division, eine Million Mal mit einem int-Argument aufgerufen
# (Quadratwurzel nach Newton)
def wurzel(x):
    x = float(x)
    w = x / 2 + 1
    k = 0
    while k < 8:
        w = (w + x / w) / 2
        k = k + 1
    result = w
    return result

summe = 0.0
i = 0
while i < 1000000:
    summe = summe + wurzel(i % 1000)
    i = i + 1
print("Summe ungefähr " + str(round(summe)))
