-- Gleitkomma: Leibniz-Reihe für Pi
local pi = 0.0
local nenner = 1.0
local vorzeichen = 1.0
local i = 0
while i < 10000000 do
    pi = pi + vorzeichen / nenner
    nenner = nenner + 2.0
    vorzeichen = 0.0 - vorzeichen
    i = i + 1
end
pi = pi * 4.0
print("Pi ungefähr " .. math.floor(pi * 1000000 + 0.5))
