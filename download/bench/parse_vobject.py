#!/usr/bin/env python3
"""Parse time of python3-vobject on a whole file (best of two), every component built."""
import sys
import time

import vobject

with open(sys.argv[1], encoding="latin-1", newline="") as f:
    text = f.read()
best = None
count = 0
for _ in range(2):
    started = time.perf_counter()
    count = sum(1 for _ in vobject.readComponents(text))
    elapsed = (time.perf_counter() - started) * 1000
    best = elapsed if best is None else min(best, elapsed)
print(f"{best:.1f} {count}")
