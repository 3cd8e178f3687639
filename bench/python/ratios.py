#!/usr/bin/python3
"""Ratios of bars per second from one run of zarn_bench (Google Benchmark
JSON) and of bench/numpy_peer.py, as the README's Markdown table.

    /usr/bin/python3 bench/ratios.py zarn.json numpy.json
"""
import argparse
import json
import sys


def load(paths):
    rates, cpus = {}, set()
    for path in paths:
        try:
            with open(path) as f:
                data = json.load(f)
        except (OSError, ValueError) as e:
            sys.exit(f"ratios.py: cannot read {path}: {e}")
        if "cpu_model" in data.get("context", {}):
            cpus.add(data["context"]["cpu_model"])
        for b in data.get("benchmarks", []):
            # Single runs, or the median of repeated ones.
            if "bars_per_second" not in b:
                continue
            if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
                continue
            name, count, length = b.get("run_name", b["name"]).split("/")[:3]
            rates[(name, int(count), int(length))] = float(b["bars_per_second"])
    return rates, cpus


COLUMNS = [
    # (heading, numerator, denominator, denominator multiplier)
    ("Vel / plain -O2", "Zarn_Avg_Vel", "plain_vel_O2", 1),
    ("Vel / plain -O3", "Zarn_Avg_Vel", "plain_vel_O3", 1),
    ("Acc / plain -O2", "Zarn_Avg_Acc", "plain_acc_O2", 1),
    ("Acc / plain -O3", "Zarn_Avg_Acc", "plain_acc_O3", 1),
    ("Vel / numpy", "Zarn_Avg_Vel", "numpy_vel", 1),
    ("Vel / numpy slope alone", "Zarn_Avg_Vel", "numpy_slope", 1),
    ("bound / Vel", "slope_bound", "Zarn_Avg_Vel", 1),
    ("bound / Acc", "slope_bound", "Zarn_Avg_Acc", 0.5),  # two slope passes
    ("Vel / chain floor", "Zarn_Avg_Vel", "chain_floor", 1),
    ("scalar / plain -O2", "slope_scalar", "plain_vel_O2", 1),
    ("sse2 / scalar", "slope_sse2", "slope_scalar", 1),
    ("avx2 / scalar", "slope_avx2", "slope_scalar", 1),
    ("avx512 / scalar", "slope_avx512", "slope_scalar", 1),
    ("neon / scalar", "slope_neon", "slope_scalar", 1),
    ("bound / plain -O2", "slope_bound", "plain_vel_O2", 1),
]


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("json", nargs="+", help="benchmark output files")
    rates, cpus = load(p.parse_args().json)
    for cpu in sorted(cpus):
        print(f"CPU: {cpu}\n")
    sizes = sorted({(c, l) for _, c, l in rates})
    names = {n for n, _, _ in rates}
    cols = [c for c in COLUMNS if c[1] in names and c[2] in names]
    print("| Count | Length | " + " | ".join(c[0] for c in cols) + " |")
    print("|---:|---:|" + "---:|" * len(cols))
    for count, length in sizes:
        cells = []
        for _, num, den, mult in cols:
            a, b = rates.get((num, count, length)), rates.get((den, count, length))
            cells.append(f"{a / b * mult:.2f}" if a and b else "")
        if not any(cells):
            continue
        print(f"| {count} | {length} | " + " | ".join(cells) + " |")
    # The velocity on each vector kernel: time per bar, and AVX-512's speed-up.
    order = ["vel_sse2", "vel_avx2", "vel_avx512", "vel_neon"]
    kernels = sorted({n for n, _, _ in rates if n.startswith("vel_")},
                     key=lambda n: (order.index(n) if n in order else len(order), n))
    if kernels:
        speedup = "vel_avx2" in kernels and "vel_avx512" in kernels
        print("\n| Count | Length | " + " | ".join(f"{n[4:]} ns per bar" for n in kernels) +
              (" | avx512 / avx2 |" if speedup else " |"))
        print("|---:|---:|" + "---:|" * (len(kernels) + speedup))
        for c, l in sorted({(c, l) for n, c, l in rates if n in kernels}):
            cells = [f"{1e9 / rates[(n, c, l)]:.3f}" if (n, c, l) in rates else "" for n in kernels]
            if speedup and ("vel_avx2", c, l) in rates and ("vel_avx512", c, l) in rates:
                cells.append(f"{rates[('vel_avx512', c, l)] / rates[('vel_avx2', c, l)]:.2f}")
            print(f"| {c} | {l} | " + " | ".join(cells) + " |")
    # Sizes with no plain baseline (the acceleration's large scratch): time per bar.
    with_baseline = {(c, l) for n, c, l in rates if n.startswith("plain_")}
    alone = sorted((c, l, n) for n, c, l in rates
                   if (c, l) not in with_baseline and not n.startswith("vel_"))
    if alone:
        print("\n| Count | Length | Export | ns per bar |\n|---:|---:|---|---:|")
        for c, l, n in alone:
            print(f"| {c} | {l} | {n} | {1e9 / rates[(n, c, l)]:.2f} |")


if __name__ == "__main__":
    main()
