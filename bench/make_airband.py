#!/usr/bin/python3
# A generated airband capture for bench/band_plan.sh: cu8 at 2.4 MS/s centred on the raster
# (channel n of 240 at -1 MHz + n x 25/3 kHz), a weak noise floor (near the 8-bit steps' own), and AM stations (80 %
# modulated by a tone of their own) on every twentieth channel, each on for 4 s of every 6 s
# (so a squelch opens and closes). Usage: make_airband.py OUT SECONDS
import sys
import numpy as np

path, seconds = sys.argv[1], float(sys.argv[2])
rate = 2_400_000
step = 25_000 / 3
stations = list(range(5, 240, 20))  # 12 channels
rng = np.random.default_rng(1)
chunk = rate // 10
total = int(seconds * rate)
with open(path, "wb") as out:
    for start in range(0, total, chunk):
        n = min(chunk, total - start)
        t = (start + np.arange(n)) / rate
        z = (rng.standard_normal(n) + 1j * rng.standard_normal(n)) * 0.003
        for i, ch in enumerate(stations):
            on = ((t + 0.5 * i) % 6.0) < 4.0
            tone = 400.0 + 150.0 * i
            offset = -1_000_000 + ch * step
            env = 0.06 * (1.0 + 0.8 * np.sin(2 * np.pi * tone * t)) * on
            z += env * np.exp(2j * np.pi * offset * t)
        iq = np.empty(2 * n)
        iq[0::2] = z.real
        iq[1::2] = z.imag
        out.write(np.clip(np.round(127.5 + 127.5 * iq), 0, 255).astype(np.uint8).tobytes())
