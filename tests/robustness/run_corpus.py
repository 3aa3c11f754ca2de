#!/usr/bin/env python3
"""Runs robustness_driver over every PDF of a corpus, several at a time.

A file passes when the driver exits 0 (each operation succeeded or failed with a sentence) within
the time limit, and every document it wrote is no worse under `qpdf --check` than qpdf's own
rewrite of the same input. Crashes, sanitizer reports, hangs and memory blow-ups fail the test.
"""
import argparse
import concurrent.futures as futures
import os
import shutil
import subprocess
import sys
import time

# qpdf --check: 0 clean, 3 warnings, 2 errors. Rank them so a lower rank is better.
CHECK_RANK = {0: 0, 3: 1, 2: 2}


def check_rank(path):
    try:
        status = subprocess.run(["qpdf", "--check", path], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, timeout=120).returncode
    except subprocess.TimeoutExpired:
        return 2
    return CHECK_RANK.get(status, 2)


def baseline_rank(source, work):
    """How qpdf's own rewrite of the input fares under --check; 2 when qpdf cannot rewrite it."""
    out = os.path.join(work, "qpdf-rewrite.pdf")
    try:
        status = subprocess.run(["qpdf", source, out], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, timeout=120).returncode
    except subprocess.TimeoutExpired:
        return 2
    if status not in (0, 3) or not os.path.exists(out):
        return 2
    return check_rank(out)


def run_one(driver, source, work, timeout):
    name = os.path.basename(source)
    work = os.path.join(work, name + ".d")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    started = time.monotonic()
    try:
        proc = subprocess.run([driver, source, work], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=timeout)
    except subprocess.TimeoutExpired:
        return name, f"hang: no result after {timeout} s"
    elapsed = time.monotonic() - started
    if proc.returncode != 0:
        tail = proc.stderr.decode(errors="replace").strip().splitlines()[-12:]
        kind = {1: "sanitizer report", 3: "failure without a sentence"}.get(
            proc.returncode, f"exit status {proc.returncode}")
        return name, f"{kind} after {elapsed:.1f} s\n    " + "\n    ".join(
            proc.stdout.decode(errors="replace").splitlines() + tail)
    outputs = [f for f in sorted(os.listdir(work)) if f.endswith(".pdf")]
    if outputs:
        baseline = baseline_rank(source, work)
        for output in outputs:
            if output == "qpdf-rewrite.pdf":
                continue
            rank = check_rank(os.path.join(work, output))
            if rank > baseline:
                return name, f"{output} is worse under qpdf --check ({rank}) than qpdf's rewrite ({baseline})"
    shutil.rmtree(work, ignore_errors=True)
    return name, None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--driver", required=True)
    parser.add_argument("--corpus", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--timeout", type=int, default=240, help="seconds per file")
    parser.add_argument("--budget", type=int, default=2400, help="seconds for the whole corpus")
    args = parser.parse_args()

    files = sorted((os.path.join(args.corpus, f) for f in os.listdir(args.corpus)
                    if f.lower().endswith(".pdf")), key=os.path.getsize, reverse=True)
    os.makedirs(args.work, exist_ok=True)
    problems, done = [], 0
    with futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        pending = {pool.submit(run_one, args.driver, f, args.work, args.timeout) for f in files}
        try:
            for future in futures.as_completed(pending, timeout=max(1, args.budget)):
                name, problem = future.result()
                done += 1
                if problem:
                    problems.append((name, problem))
                    print(f"FAIL {name}: {problem}", flush=True)
        except futures.TimeoutError:
            pool.shutdown(wait=False, cancel_futures=True)
    print(f"{done} of {len(files)} files run, {len(problems)} problems")
    if done < len(files):
        print(f"the time budget of {args.budget} s ran out")
        return 1
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
