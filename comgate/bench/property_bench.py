"""A property read of a comgate object against a trivial pybind11 property.

Goal: at most 2 times. Run from the build directory:
    PYTHONPATH=lib:bench /usr/bin/python3 ../comgate/bench/property_bench.py
(a sanitized build also needs its runtimes in LD_PRELOAD, as the road test does).
"""
import timeit

import comgate
import comgate_bench_probe

ROUNDS = 200_000

jobs = comgate.qmt_jobs_list()
probe = comgate_bench_probe.Probe()
ours = min(timeit.repeat(lambda: jobs.count, number=ROUNDS, repeat=5)) / ROUNDS
plain = min(timeit.repeat(lambda: probe.count, number=ROUNDS, repeat=5)) / ROUNDS
print(f"comgate property  {ours * 1e9:8.1f} ns")
print(f"pybind11 property {plain * 1e9:8.1f} ns")
print(f"ratio             {ours / plain:8.2f} (goal: at most 2)")
