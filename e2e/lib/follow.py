#!/usr/bin/env python3
"""Follows one job of a controller's scheduler to its end, printing progress.

  follow.py SCHEDULER-ROOT JOB-ID [--timeout SECONDS] [--quiet]

Reads the scheduler's record of the job and the job's own job.cf in the job
store (as root), prints a line whenever the stage or the counts change (stage,
files and bytes done, rate), and at the end one line "result <state> <name>
files=<n> bytes=<n> seconds=<s>". Exits 0 when the job succeeded, 1 when it
ended otherwise, 2 on a time-out.
"""
import argparse
import os
import sys
import time

FINAL = {1000: "aborted", 1001: "failed", 1002: "completed with warnings", 1003: "completed"}
SCHEDULER_STATES = {1: "submitted", 2: "held at submit", 50: "scheduled", 100: "ready",
                    150: "running", 200: "stage ended", 250: "hold requested", 300: "held",
                    301: "held for recovery", 350: "waiting for priority", 400: "at a break point",
                    410: "waiting for wake-up", 450: "completing", 500: "exit commands"}
# The job engine's stages (job.cf "State"), as the report names them.
STAGES = {0: "initialising", 1: "starting", 2: "satellite information", 3: "satellite information",
          4: "working directories", 5: "pre-commands", 6: "snapshots", 7: "comparison",
          8: "comparison", 9: "work lists", 10: "confirmation", 11: "deletions",
          12: "transfer", 13: "security", 14: "deletions", 15: "post-commands",
          16: "satellite clean-up", 17: "clean-up"}


def read_cf(path):
    """A cf file as {section: {key: value}}; multi-line values keep their first line."""
    sections = {}
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return None
    current = sections.setdefault("", {})
    for raw in data.split(b"\n"):
        line = raw.rstrip(b"\r").decode("utf-8", "replace")
        if line.startswith("[") and line.endswith("]"):
            current = sections.setdefault(line[1:-1], {})
        elif "=" in line:
            key, value = line.split("=", 1)
            current.setdefault(key, value)
    return sections


def number(text, default=0):
    try:
        return int(text)
    except (TypeError, ValueError):
        return default


def find(root, job_id):
    """The scheduler's record and the job's directory, wherever the job is now."""
    for part in ("active", "submit", "archive"):
        record = os.path.join(root, "private", f"{job_id}.{part}")
        if os.path.exists(record):
            return record, os.path.join(root, part, job_id)
    return None, None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("job")
    parser.add_argument("--timeout", type=float, default=3600)
    parser.add_argument("--quiet", action="store_true")
    args = parser.parse_args()
    start = time.monotonic()
    last_line = None
    last_bytes, last_time = 0, start
    rate = 0.0
    while time.monotonic() - start < args.timeout:
        record_path, job_dir = find(args.root, args.job)
        record = read_cf(record_path) if record_path else None
        job = read_cf(os.path.join(job_dir, "job.cf")) if job_dir else None
        state = number(record.get("Job State", {}).get("State"), -1) if record else -1
        stage = number(job.get("State", {}).get("State"), -1) if job else -1
        run = job.get("Run Time Information", {}) if job else {}
        files = number(run.get("Total Transfered files"))
        size = number(run.get("Total Transfered file size"))
        now = time.monotonic()
        if size != last_bytes and now > last_time:
            rate = (size - last_bytes) / (now - last_time)
            last_bytes, last_time = size, now
        if state in FINAL:
            elapsed = now - start
            print(f"result {state} {FINAL[state].replace(' ', '_')} files={files} bytes={size} "
                  f"seconds={elapsed:.1f}")
            exit_msg = open_exit_message(record_path)
            if state != 1003 and exit_msg:
                print(f"message {exit_msg}")
            return 0 if state == 1003 else 1
        where = SCHEDULER_STATES.get(state, f"state {state}") if state >= 0 else "not listed yet"
        line = f"{where}"
        if stage >= 0 and state == 150:
            line += f", {STAGES.get(stage, f'stage {stage}')}"
        if files or size:
            line += f", {files} files, {size / 1e6:.1f} MB done"
        if not args.quiet and line != last_line:
            print(f"[{now - start:6.1f}s] {line}" + (f", {rate / 1e6:.1f} MB/s" if rate else ""),
                  flush=True)
            last_line = line
        time.sleep(0.5)
    print("result timeout")
    return 2


def open_exit_message(record_path):
    """The scheduler's copy of the last stage's exit message, lines joined."""
    try:
        with open(record_path, "rb") as f:
            text = f.read().decode("utf-8", "replace").replace("\r", "")
    except OSError:
        return ""
    marker = "Application Exit Msg="
    at = text.find(marker)
    if at < 0:
        return ""
    lines = text[at + len(marker):].split("\n")
    if lines and lines[0].startswith("_ml_text_"):
        body = []
        for line in lines[1:]:
            if line.startswith("_ml_text_"):
                break
            body.append(line)
        return " / ".join(l for l in body if l)
    return lines[0]


if __name__ == "__main__":
    sys.exit(main())
