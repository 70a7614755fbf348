# Gleitkomma: Leibniz-Reihe für Pi
pi = 0.0
nenner = 1.0
vorzeichen = 1.0
i = 0
while i < 10000000:
    pi = pi + vorzeichen / nenner
    nenner = nenner + 2.0
    vorzeichen = 0.0 - vorzeichen
    i = i + 1
pi = pi * 4.0
print("Pi ungefähr " + str(round(pi * 1000000)))
