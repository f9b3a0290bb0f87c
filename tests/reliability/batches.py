#!/usr/bin/env python3
"""Batches that mix good and bad files, in parallel and serially, and a soak with flat memory.

usage: batches.py MERIDEL_TOOL EXAMPLES_DIR [CORPUS_DIR]
PARTS=bad,parallel,soak picks the parts (default all).

- bad files: the good files, every one cut at 10 lengths, zero-length files, random bytes with
  image and movie extensions, files with the wrong extension: the batch ends with exit code 1,
  every good file is answered as in a clean run, every file has its line, and the zero-length and
  random ones fail with an error naming the file.
- parallel: info, set and strip with -j 8 over many copies give the same results as -j 1.
- soak: `info` over SOAK_COPIES x the files in one run: its resident size, sampled at the start
  and at the end, stays within 10 % (memory does not grow with the number of files done). SOAK_COPIES sets the long
  form (100,000 file operations: SOAK_COPIES=1112 with the corpus).
"""
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile

tool, examples = sys.argv[1], sys.argv[2]
corpus = sys.argv[3] if len(sys.argv) > 3 and os.path.isdir(sys.argv[3]) else None
failures = []


def fail(text):
    print("FAIL:", text, file=sys.stderr)
    failures.append(text)


def sources():
    folders = [os.path.join(examples, "files")] + ([corpus] if corpus else [])
    out = []
    for folder in folders:
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            if os.path.isfile(path) and not name.endswith((".tsv", ".md")):
                out.append(path)
    return out


def sanitizer_report(stderr, what):
    """Fails on a sanitizer's report in a run's errors (the tool built with ASan, UBSan or TSan)."""
    for line in stderr.splitlines():
        if ("Sanitizer" in line and ("WARNING" in line or "ERROR" in line)) or \
                "runtime error:" in line:
            fail(f"{what}: {line.strip()}")
            return


def info(paths, jobs):
    run = subprocess.run([tool, "info", "--json", "--quiet", "-j", str(jobs)] + paths,
                         capture_output=True, text=True)
    sanitizer_report(run.stderr, f"info -j {jobs}")
    lines = [json.loads(line) for line in run.stdout.splitlines() if line.strip()]
    return run.returncode, lines, run.stderr


def comparable(record):
    record = dict(record)
    record.pop("file", None)
    return record


def bad_files(scratch):
    good = sources()
    folder = os.path.join(scratch, "mixed")
    os.makedirs(folder)
    rng = random.Random(20261225)
    expected_bad = []
    batch = []
    copies = []
    for index, path in enumerate(good):
        name = f"{index:03d}-{os.path.basename(path)}"
        copy = os.path.join(folder, name)
        shutil.copyfile(path, copy)
        batch.append(copy)
        copies.append(copy)
        data = open(path, "rb").read()
        for cut in sorted(rng.sample(range(1, max(2, len(data))), min(10, len(data) - 1))):
            cut_path = os.path.join(folder, f"{index:03d}-cut{cut}-{os.path.basename(path)}")
            with open(cut_path, "wb") as out:
                out.write(data[:cut])
            batch.append(cut_path)
    for ext in ("jpg", "tif", "dng", "cr2", "mov", "mp4"):
        empty = os.path.join(folder, f"empty.{ext}")
        open(empty, "wb").close()
        noise = os.path.join(folder, f"noise.{ext}")
        with open(noise, "wb") as out:
            out.write(bytes(rng.randrange(256) for _ in range(4096)))
        expected_bad += [empty, noise]
        batch += [empty, noise]
    # A photo named as a movie and a movie named as a photo: read by their content.
    for src, name in ((os.path.join(examples, "files", "photo.jpg"), "photo-named.mov"),
                      (os.path.join(examples, "files", "movie.mov"), "movie-named.jpg")):
        dst = os.path.join(folder, name)
        shutil.copyfile(src, dst)
        batch.append(dst)

    _, clean, _ = info(good, 4)
    rc, mixed, stderr = info(batch, 8)
    if rc != 1:
        fail(f"mixed batch: exit code {rc}, expected 1")
    if [r["file"] for r in mixed] != batch:
        fail("mixed batch: lines missing or out of input order")
        return
    by_file = {r["file"]: r for r in mixed}
    for src, copy, record in zip(good, copies, clean):
        if comparable(by_file[copy]) != comparable(record):
            fail(f"{src}: answered differently in the mixed batch")
    for path in expected_bad:
        record = by_file[path]
        if record["ok"] or not record["error"] or os.path.basename(path) not in stderr:
            fail(f"{path}: expected a clear error, got {record}")


def parallel(scratch, copies):
    folder = os.path.join(scratch, "parallel")
    os.makedirs(folder)
    batch = []
    for n in range(copies):
        for path in sources():
            dst = os.path.join(folder, f"{n:04d}-{os.path.basename(path)}")
            shutil.copyfile(path, dst)
            batch.append(dst)
    rc1, serial, _ = info(batch, 1)
    rc8, par, _ = info(batch, 8)
    if rc1 != rc8 or serial != par:
        fail("info -j 8 differs from -j 1")
    for command in (["set", "--rating", "3"], ["strip"]):
        outs = {}
        for jobs in (1, 8):
            out = os.path.join(scratch, f"out-{command[0]}-{jobs}")
            run = subprocess.run([tool] + command + ["--quiet", "-j", str(jobs), "-o", out] + batch,
                                 capture_output=True, text=True)
            sanitizer_report(run.stderr, f"{command[0]} -j {jobs}")
            outs[jobs] = (run.returncode, out)
        if outs[1][0] != outs[8][0]:
            fail(f"{command[0]}: exit codes differ between -j 1 and -j 8")
        diff = subprocess.run(["diff", "-r", outs[1][1], outs[8][1]], capture_output=True)
        if diff.returncode != 0:
            fail(f"{command[0]}: outputs differ between -j 1 and -j 8")


def resident_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def soak(scratch, copies):
    folder = os.path.join(scratch, "soak")
    os.makedirs(folder)
    batch = []
    for n in range(copies):
        for path in sources():
            dst = os.path.join(folder, f"{n:05d}-{os.path.basename(path)}")
            os.symlink(os.path.abspath(path), dst)
            batch.append(dst)
    # One run over the whole batch, one file at a time so that what is in flight is the same in
    # every round of the copies; the peak resident size (VmHWM) is sampled as the files are
    # answered. Every kind of file has been through once a fifth of the batch is done, so the peak
    # then (allocator pools and the library's tables warmed up) must hold to the end. AddressSanitizer
    # keeps freed memory in its quarantine, so its peak grows by design: there only the answers
    # are checked.
    run = subprocess.Popen([tool, "info", "--json", "--quiet", "-j", "1", folder],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    samples = []  # (files answered, resident KiB)
    done = 0
    for _ in run.stdout:
        done += 1
        if done % 16 == 0:
            kib = resident_kib(run.pid)
            if kib is not None:
                samples.append((done, kib))
    run.wait()
    total = len(batch)
    start = [kib for n, kib in samples if total // 5 <= n < total * 3 // 10]
    end = [kib for n, kib in samples if n >= total * 9 // 10]
    sanitized = "asan" in subprocess.run(["ldd", tool], capture_output=True, text=True).stdout
    if done != total or not start or not end:
        fail(f"soak: {done} of {total} files answered, {len(samples)} samples")
        return
    print(f"soak: {total} files, peak resident {max(start)} KiB at the start, {max(end)} KiB at the end")
    if sanitized:
        print("soak: the peak is not compared under AddressSanitizer (its quarantine keeps memory)")
    elif max(end) > max(start) * 1.10:
        fail(f"soak: resident size grew from {max(start)} KiB to {max(end)} KiB")


parts = os.environ.get("PARTS", "bad,parallel,soak").split(",")
with tempfile.TemporaryDirectory(prefix="meridel-batches-") as scratch:
    if "bad" in parts:
        bad_files(scratch)
    if "parallel" in parts:
        parallel(scratch, int(os.environ.get("PARALLEL_COPIES", "20")))
    if "soak" in parts:
        soak(scratch, int(os.environ.get("SOAK_COPIES", "30")))

if failures:
    print(f"{len(failures)} failure(s)", file=sys.stderr)
    sys.exit(1)
print("ok")
