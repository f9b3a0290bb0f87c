#!/usr/bin/env bash
# Files per second of `meridel serve` against `exiftool -stay_open True -@ -`, driven the same
# way (every request written ahead on each process's input, answers read as they come) over the
# same copies of the corpus, with one worker process each and with N each; then the Dask catalog
# over corpus links with 1, 2, 4 and 8 worker processes.
#   bench/serve_bench.sh BUILD_DIR [CORPUS_DIR]
# SERVE_FILES (default 2000) files for the service, SERVE_WORKERS (default 8) for N,
# CATALOG_FILES (default 20000) for the catalog; SKIP_SERVE=1 or SKIP_CATALOG=1 leaves a part out.
set -eu
build="${1:?usage: serve_bench.sh BUILD_DIR [CORPUS_DIR]}"
corpus="${2:-$(dirname "$0")/../../shared/corpus}"
tool="$build/tools/meridel"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/in"
for f in "$corpus"/*; do
    case "$f" in *.md | *.tsv | *.txt) continue ;; esac
    cp "$f" "$work/in/"
done

[ "${SKIP_SERVE:-0}" = 1 ] || /usr/bin/python3 - "$tool" "$work" "${SERVE_FILES:-2000}" "${SERVE_WORKERS:-8}" <<'EOF'
import json, os, subprocess, sys, threading, time
tool, work, count, workers = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
base = sorted(os.path.join(work, "in", n) for n in os.listdir(os.path.join(work, "in")))
files = [base[i % len(base)] for i in range(count)]

def drive(command, requests, ready):
    """Writes every request on a thread, reads until `ready` has matched once per request."""
    proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True, bufsize=1 << 16)
    def write():
        for r in requests:
            proc.stdin.write(r)
        proc.stdin.flush()
    writer = threading.Thread(target=write); writer.start()
    answered = 0
    for line in proc.stdout:
        if ready(line):
            answered += 1
            if answered == len(requests):
                break
    writer.join()
    return proc, answered

def serve(n):
    requests = [json.dumps({"id": i, "cmd": "info", "path": p}) + "\n" for i, p in enumerate(files)]
    start = time.perf_counter()
    proc, answered = drive([tool, "serve", "-j", str(n)], requests, lambda l: l.startswith("{"))
    elapsed = time.perf_counter() - start
    proc.stdin.close(); proc.wait()
    assert answered == len(files)
    return len(files) / elapsed

def exiftool(n):
    shares = [files[k::n] for k in range(n)]
    results = [0] * n
    def one(k):
        requests = [f"-json\n{p}\n-execute\n" for p in shares[k]]
        proc, answered = drive(["exiftool", "-stay_open", "True", "-@", "-"], requests,
                               lambda l: l.startswith("{ready"))
        results[k] = answered
        proc.stdin.write("-stay_open\nFalse\n"); proc.stdin.close(); proc.wait()
    start = time.perf_counter()
    threads = [threading.Thread(target=one, args=(k,)) for k in range(n)]
    for t in threads: t.start()
    for t in threads: t.join()
    elapsed = time.perf_counter() - start
    assert sum(results) == len(files)
    return len(files) / elapsed

def separate(n):
    """The machine's own ceiling: n independent one-worker `meridel info` batches at once."""
    shares = [files[k::n] for k in range(n)]
    start = time.perf_counter()
    procs = [subprocess.Popen([tool, "info", "--json", "--quiet", "-j", "1", *share],
                              stdout=subprocess.DEVNULL) for share in shares]
    for p in procs:
        p.wait()
    return len(files) / (time.perf_counter() - start)

print(f"{len(files)} info requests over {len(base)} corpus files")
for n in (1, workers):
    s, e, c = serve(n), exiftool(n), separate(n)
    print(f"{n} worker(s): meridel serve {s:8.1f} files/s, exiftool -stay_open {e:7.1f} files/s, "
          f"ratio {s / e:5.1f}x; {n} separate meridel info -j 1: {c:8.1f} files/s", flush=True)
EOF

[ "${SKIP_CATALOG:-0}" = 1 ] && exit 0
# From a file: the local cluster's worker processes import the main module again.
cat >"$work/catalog_bench.py" <<'EOF'
import logging, os, sys, time
import distributed
import meridel.dask


def main(work, count):
    base = sorted(os.path.join(work, "in", n) for n in os.listdir(os.path.join(work, "in")))
    tree = os.path.join(work, "tree")
    for i in range(count):
        folder = os.path.join(tree, f"copy{i // len(base):04d}")
        os.makedirs(folder, exist_ok=True)
        os.symlink(base[i % len(base)], os.path.join(folder, os.path.basename(base[i % len(base)])))
    print(f"catalog of {count} files (links to the corpus copies)")
    first = None
    for n in (1, 2, 4, 8):
        with distributed.LocalCluster(n_workers=n, threads_per_worker=1, processes=True,
                                      dashboard_address=":0", host="127.0.0.1",
                                      silence_logs=logging.ERROR) as cluster, distributed.Client(cluster):
            out = os.path.join(work, f"catalog{n}")
            start = time.perf_counter()
            summary = meridel.dask.catalog([tree], out)
            elapsed = time.perf_counter() - start
            assert summary["files"] == count
            rate = count / elapsed
            first = first or rate
            print(f"{n} worker(s): {rate:8.1f} files/s ({elapsed:.1f} s), {rate / first:4.1f}x one",
                  flush=True)


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]))
EOF
PYTHONPATH="$build/python" /usr/bin/python3 "$work/catalog_bench.py" "$work" "${CATALOG_FILES:-20000}"
