"""Drives `meridel serve` for serve_cases.sh: mixed requests over copies of the corpus, checked
against the tool's own --json lines, with a worker killed from outside, a request past the
deadline, a crashing and (optionally) an over-allocating request, --ordered, and SIGTERM.

    serve_check.py TOOL WORK_DIR [--no-memory-cap]

WORK_DIR/in holds the copies; the number of mixed requests is MERIDEL_SERVE_REQUESTS (default
1500)."""

from __future__ import annotations

import json
import os
import signal
import subprocess
import sys
import threading
import time
from pathlib import Path

TOOL = sys.argv[1]
WORK = Path(sys.argv[2])
MEMORY_CAP = "--no-memory-cap" not in sys.argv
COUNT = int(os.environ.get("MERIDEL_SERVE_REQUESTS", "1500"))
failures: list[str] = []


def fail(message: str) -> None:
    failures.append(message)
    print("FAIL:", message, flush=True)


def tool_lines(arguments: list[str]) -> dict[str, dict]:
    """The tool's --json lines of one command over many files, keyed by file."""
    proc = subprocess.run(
        [TOOL, *arguments, "--json", "--quiet", "-j", "4"], capture_output=True, text=True
    )
    if proc.returncode not in (0, 1):
        fail(f"meridel {arguments[:3]}: exit {proc.returncode}: {proc.stderr[-500:]}")
    return {line["file"]: line for line in map(json.loads, proc.stdout.splitlines())}


def children(pid: int) -> list[int]:
    found = []
    for task in Path(f"/proc/{pid}/task").iterdir():
        text = (task / "children").read_text().split()
        found.extend(int(t) for t in text)
    return found


class Served:
    """A serve process with a writer thread and every response line collected."""

    def __init__(self, arguments: list[str], env: dict[str, str] | None = None) -> None:
        self.proc = subprocess.Popen(
            [TOOL, "serve", *arguments],
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            text=True,
            env={**os.environ, **(env or {})},
        )
        self.responses: list[dict] = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self) -> None:
        assert self.proc.stdout is not None
        for line in self.proc.stdout:
            self.responses.append(json.loads(line))

    def send(self, lines: list[str], close: bool = True) -> None:
        def write() -> None:
            assert self.proc.stdin is not None
            for line in lines:
                self.proc.stdin.write(line + "\n")
            self.proc.stdin.flush()
            if close:
                self.proc.stdin.close()

        self.writer = threading.Thread(target=write, daemon=True)
        self.writer.start()

    def wait_for(self, count: int, seconds: float) -> bool:
        end = time.monotonic() + seconds
        while len(self.responses) < count and time.monotonic() < end:
            time.sleep(0.01)
        return len(self.responses) >= count

    def finish(self, seconds: float = 60) -> int:
        try:
            code = self.proc.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            fail("serve did not end")
            return -1
        self.reader.join()
        return code


def without_id(response: dict) -> dict:
    return {k: v for k, v in response.items() if k != "id"}


def main() -> int:
    inputs = sorted(str(p) for p in (WORK / "in").iterdir())
    missing = str(WORK / "in" / "missing.jpg")
    hang = str(WORK / "hang" / "hangme.jpg")
    crash = str(WORK / "hang" / "crashme.jpg")

    # What the tool itself answers for each kind of request.
    expected_by_kind = {
        "info": tool_lines(["info", *inputs, missing]),
        "info-zoned": tool_lines(["info", "--tz", "+05:30", "--movie-times", "local", *inputs]),
        "check-format": tool_lines(["check-format", *inputs]),
        "strip": tool_lines(["strip", "--dry-run", *inputs]),
        "set": tool_lines(["set", "--dry-run", "--rating", "3", "--keywords", "a,b", *inputs]),
    }
    kinds = {
        "info": {},
        # The newer options pass as fields too (a request's own "cmd" wins over the kind's name).
        "info-zoned": {"cmd": "info", "tz": "+05:30", "movie_times": "local"},
        "check-format": {},
        "strip": {"dry_run": True},
        "set": {"dry_run": True, "rating": 3, "keywords": ["a", "b"]},
    }
    bad = [
        ("not json", "not JSON"),
        ('{"id": %d, "cmd": "frobnicate", "path": "x.jpg"}', "unknown command 'frobnicate'"),
        ('{"id": %d, "cmd": "info", "path": "x.jpg", "colour": true}', "unknown option 'colour'"),
        ('{"id": %d, "cmd": "strip", "dry_run": true}', 'no "path"'),
        ('{"id": %d, "cmd": "set", "path": "x.jpg", "rating": true, "dry_run": true}', "rating"),
        ('{"id": %d, "cmd": "set", "path": "%s", "gps": "north", "dry_run": true}', "--gps"),
        ('{"id": %d, "cmd": "strip", "path": "%s"}', "refusing to write"),
        # Without its guard, the tail after the NUL would be taken for --in-place.
        ('{"id": %d, "cmd": "set", "path": "%s", "description": "x\\u0000--in-place"}', "NUL"),
    ]
    lines: list[str] = []
    expected: dict[int, dict] = {}
    errors: dict[int, str] = {}
    names = list(kinds)
    for i in range(COUNT):
        if i % 41 == 7:
            template, why = bad[(i // 41) % len(bad)]
            if "%s" in template:
                line = template % (i, inputs[i % len(inputs)])
            elif "%d" in template:
                line = template % i
            else:
                line = template
            lines.append(line)
            errors[i if "%d" in template else -1 - i] = why
            continue
        kind = names[i % len(names)]
        path = missing if i % 97 == 13 and kind == "info" else inputs[i % len(inputs)]
        lines.append(json.dumps({"id": i, "cmd": kind, "path": path, **kinds[kind]}))
        expected[i] = expected_by_kind[kind][path]
    special = {COUNT: hang, COUNT + 1: crash}
    for rid, path in special.items():
        lines.insert(3 * COUNT // 4, json.dumps({"id": rid, "cmd": "info", "path": path}))

    # ---- the mixed run, a worker killed from outside in the middle -------------------------
    served = Served(
        ["-j", "4", "--timeout", "2s"],
        {"MERIDEL_FAULT_WORKER_HANG": "hangme", "MERIDEL_FAULT_WORKER_CRASH": "crashme"},
    )
    served.send(lines)
    # A third of the way: before the service reads the hanging request, so that the worker it
    # hangs is ended by its deadline and not by this kill.
    if not served.wait_for(len(lines) // 3, 120):
        fail("serve answered fewer than a third of the requests")
    workers = children(served.proc.pid)
    if len(workers) != 4:
        fail(f"serve -j 4 runs {len(workers)} workers")
    victim = workers[0]
    os.kill(victim, signal.SIGKILL)
    code = served.finish()
    if code != 0:
        fail(f"serve exited {code} at the end of its input")
    by_id: dict[object, list[dict]] = {}
    for response in served.responses:
        by_id.setdefault(response.get("id"), []).append(response)
    unreadable = by_id.pop(None, [])
    if len(served.responses) != len(lines):
        fail(f"{len(served.responses)} responses to {len(lines)} requests")
    killed = 0
    for rid, want in expected.items():
        got = by_id.get(rid, [])
        if len(got) != 1:
            fail(f"request {rid}: {len(got)} responses")
            continue
        if without_id(got[0]) == want:
            continue
        if "signal 9" in str(got[0].get("error")) and got[0]["ok"] is False:
            killed += 1
            if set(got[0]) - {"id"} != set(want):
                fail(f"request {rid}: the lost response lacks the command's fields: {got[0]}")
            continue
        fail(f"request {rid}: {got[0]} != the tool's {want}")
    if killed > 1:
        fail(f"{killed} requests lost to one killed worker")
    for rid, why in errors.items():
        if rid < 0:
            continue
        got = by_id.get(rid, [])
        if len(got) != 1 or got[0]["ok"] is not False or why not in got[0]["error"]:
            fail(f"bad request {rid}: {got}, expected an error with '{why}'")
    if len(unreadable) != sum(1 for rid in errors if rid < 0):
        fail(f"{len(unreadable)} responses without id")
    for rid, why in ((COUNT, "deadline of 2 s"), (COUNT + 1, "signal 6")):
        got = by_id.get(rid, [])
        if len(got) != 1 or why not in str(got[0].get("error")):
            fail(f"request {rid}: {got}, expected an error with '{why}'")
        elif set(got[0]) - {"id"} != set(expected_by_kind["info"][missing]):
            fail(f"request {rid}: the lost response lacks the info fields")
    print(f"mixed run: {len(served.responses)} responses, {killed} lost to the killed worker")

    # ---- writes: the same bytes and the same line as the tool --------------------------------
    out = WORK / "out"
    out.mkdir()
    picked = inputs[:: max(1, len(inputs) // 8)]
    served = Served(["-j", "3"])
    served.send(
        [
            json.dumps({"id": k, "cmd": "strip", "path": p, "output": str(out / f"{k}-served")})
            for k, p in enumerate(picked)
        ]
    )
    served.finish()
    for response in served.responses:
        k = response["id"]
        mine = out / f"{k}-tool"
        want = tool_lines(["strip", picked[k], "-o", str(mine)])[picked[k]]
        want["output"] = str(out / f"{k}-served")
        if without_id(response) != want:
            fail(f"strip {picked[k]}: {response} != {want}")
        elif want["written"] and (out / f"{k}-served").read_bytes() != mine.read_bytes():
            fail(f"strip {picked[k]}: the served output differs from the tool's")

    # ---- --ordered: request order, the same answers -----------------------------------------
    few = [json.dumps({"id": i, "cmd": "info", "path": inputs[i % len(inputs)]}) for i in range(300)]
    served = Served(["-j", "4", "--ordered"])
    served.send(few)
    served.finish()
    if [r["id"] for r in served.responses] != list(range(300)):
        fail("--ordered: responses out of request order")
    if any(without_id(r) != expected_by_kind["info"][inputs[r["id"] % len(inputs)]] for r in served.responses):
        fail("--ordered: answers differ from the tool's")

    # ---- SIGTERM: the requests in flight are answered, then the service ends ----------------
    served = Served(["-j", "2", "--timeout", "1s"], {"MERIDEL_FAULT_WORKER_HANG": "hangme"})
    slow = [json.dumps({"id": i, "cmd": "info", "path": hang}) for i in range(2)]
    rest = [json.dumps({"id": 10 + i, "cmd": "info", "path": inputs[0]}) for i in range(50)]
    served.send(slow, close=False)
    time.sleep(0.3)
    served.proc.send_signal(signal.SIGTERM)
    served.send(rest, close=False)
    code = served.finish(20)
    ids = sorted(r["id"] for r in served.responses)
    if code != 0 or ids[:2] != [0, 1] or len(ids) > 6:
        fail(f"SIGTERM: exit {code}, answered {ids}")
    if any("deadline" not in r["error"] for r in served.responses if r["id"] < 2):
        fail("SIGTERM: the requests in flight did not run to their end")

    # ---- the memory cap ------------------------------------------------------------------
    if MEMORY_CAP:
        served = Served(["-j", "1", "--max-memory", "1G"], {"MERIDEL_FAULT_WORKER_BLOAT": "bloat"})
        served.send(
            [
                json.dumps({"id": 1, "cmd": "info", "path": str(WORK / "hang" / "bloat.jpg")}),
                json.dumps({"id": 2, "cmd": "info", "path": inputs[0]}),
            ]
        )
        served.finish()
        got = {r["id"]: r for r in served.responses}
        if "memory cap of 1024 MiB" not in str(got.get(1, {}).get("error")):
            fail(f"memory cap: {got.get(1)}")
        if without_id(got.get(2, {})) != expected_by_kind["info"][inputs[0]]:
            fail("memory cap: the replacement worker did not answer the next request")

    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
