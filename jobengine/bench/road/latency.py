"""Change-to-target latency: writes one file of the source at a time and
times until the target holds its new text. Prints one line per sample
(seconds) and a summary line "p50=... p95=... max=...".

    latency.py SOURCE TARGET SAMPLES
"""
import argparse
import os
import time


def wait_for(path, text, limit):
    started = time.monotonic()
    while time.monotonic() - started < limit:
        try:
            with open(path, "rb") as f:
                if f.read() == text:
                    return time.monotonic() - started
        except OSError:
            pass
        time.sleep(0.01)
    raise SystemExit(f"{path} did not arrive within {limit} s")


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(share * (len(ordered) - 1))))]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("source")
    parser.add_argument("target")
    parser.add_argument("samples", type=int)
    args = parser.parse_args()
    times = []
    for sample in range(args.samples):
        name = f"touched_{sample % 4}.txt"
        text = f"sample {sample} at {time.time()}\n".encode()
        path = os.path.join(args.source, name)
        started = time.monotonic()
        with open(path, "wb") as f:
            f.write(text)
        wait_for(os.path.join(args.target, name), text, 120)
        arrived = time.monotonic() - started
        times.append(arrived)
        print(f"{arrived:.3f}", flush=True)
        # Samples apart, so each is a change of its own and not a batch.
        time.sleep(0.5 + (sample % 5) * 0.23)
    print(f"p50={percentile(times, 0.5):.3f} p95={percentile(times, 0.95):.3f} "
          f"max={max(times):.3f}")


if __name__ == "__main__":
    main()
