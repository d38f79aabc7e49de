#!/usr/bin/env python3
"""Parse time of python3-vobject on a whole file (best of two, processor and wall time), every
component built."""
import sys
import time

import vobject

with open(sys.argv[1], encoding="latin-1", newline="") as f:
    text = f.read()
best = best_cpu = None
count = 0
for _ in range(2):
    started = time.perf_counter()
    cpu_started = time.process_time()
    count = sum(1 for _ in vobject.readComponents(text))
    elapsed = (time.perf_counter() - started) * 1000
    cpu = (time.process_time() - cpu_started) * 1000
    best = elapsed if best is None else min(best, elapsed)
    best_cpu = cpu if best_cpu is None else min(best_cpu, cpu)
# Processor time (user and system), wall time, components.
print(f"{best_cpu:.1f} {best:.1f} {count}")
