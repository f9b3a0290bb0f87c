"""Catalogs and edits through `python3 -m meridel.dask` on a cluster started from the command line:
a `dask scheduler` and two `dask worker` processes on loopback ports, one worker killed in the
middle of a run, and incremental runs that read only new and changed files."""

from __future__ import annotations

import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import time
from pathlib import Path

import pytest

import meridel
from conftest import CORPUS_DIR, media_files

distributed = pytest.importorskip("distributed")
import meridel.dask  # noqa: E402

PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
# How many times the corpus is linked into the tree of the killed-worker run.
COPIES = int(os.environ.get("MERIDEL_CATALOG_COPIES", "40"))


def free_port() -> int:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def module_env() -> dict[str, str]:
    """The environment in which processes import the built module."""
    env = dict(os.environ)
    package = Path(meridel.__file__).resolve().parent.parent
    env["PYTHONPATH"] = os.pathsep.join(filter(None, [str(package), env.get("PYTHONPATH")]))
    return env


def dask_command(*arguments: str) -> list[str]:
    if shutil.which("dask"):
        return ["dask", *arguments]
    module = {"scheduler": "distributed.cli.dask_scheduler", "worker": "distributed.cli.dask_worker"}
    return [PYTHON, "-m", module[arguments[0]], *arguments[1:]]


class Cluster:
    def __init__(self, tmp: Path) -> None:
        self.address = f"tcp://127.0.0.1:{free_port()}"
        self.tmp = tmp
        self.workers: list[subprocess.Popen] = []
        self.scheduler = self._spawn(
            "scheduler",
            dask_command(
                "scheduler", "--host", "127.0.0.1", "--port", self.address.rsplit(":", 1)[1],
                "--no-dashboard",
            ),
        )
        for i in range(2):
            self.add_worker()
        with distributed.Client(self.address, timeout=30) as client:
            client.wait_for_workers(2, timeout=30)

    def _spawn(self, name: str, command: list[str]) -> subprocess.Popen:
        log = open(self.tmp / f"{name}.log", "ab")
        # A session of its own, so that cleaning up ends every process it started.
        return subprocess.Popen(
            command, stdout=log, stderr=log, env=module_env(), start_new_session=True
        )

    def add_worker(self) -> subprocess.Popen:
        worker = self._spawn(
            f"worker{len(self.workers)}",
            dask_command(
                "worker", self.address, "--nthreads", "1", "--no-nanny", "--no-dashboard",
                "--host", "127.0.0.1", "--memory-limit", "2GiB",
            ),
        )
        self.workers.append(worker)
        return worker

    def close(self) -> None:
        for process in [*self.workers, self.scheduler]:
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            process.wait()


@pytest.fixture(scope="module")
def cluster(tmp_path_factory):
    if not media_files(CORPUS_DIR):
        pytest.skip(f"the corpus is missing ({CORPUS_DIR})")
    c = Cluster(tmp_path_factory.mktemp("cluster"))
    try:
        yield c
    finally:
        c.close()


def run_module(*arguments: str) -> subprocess.CompletedProcess:
    return subprocess.run(
        [PYTHON, "-m", "meridel.dask", *arguments],
        capture_output=True, text=True, env=module_env(), timeout=120,
    )


def serial_row(path: Path) -> dict:
    try:
        row = meridel.info(path)
    except meridel.FileError as error:
        row = meridel.failed_report(str(path), str(error))
    st = path.stat()
    return {**row, "size": st.st_size, "mtime_ns": st.st_mtime_ns, "inode": st.st_ino}


def test_catalog_on_the_cluster_with_a_worker_killed_equals_the_serial_run(cluster, tmp_path):
    tree = tmp_path / "tree"
    originals = {}
    for i in range(COPIES):
        folder = tree / f"copy{i:03d}"
        folder.mkdir(parents=True)
        for path in media_files(CORPUS_DIR):
            (folder / path.name).symlink_to(path)
            originals[str(folder / path.name)] = path
    serial = {path: serial_row(path) for path in set(originals.values())}
    out = tmp_path / "catalog"
    proc = subprocess.Popen(
        [PYTHON, "-m", "meridel.dask", "catalog", str(tree), "--out", str(out),
         "--scheduler", cluster.address],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=module_env(),
    )
    try:
        killed = False
        assert proc.stderr is not None
        for line in proc.stderr:
            if line.startswith("progress: ") and not killed:
                done, total = map(int, line.split()[1].split("/"))
                if done >= total // 4:
                    os.kill(cluster.workers[0].pid, signal.SIGKILL)
                    killed = True
                    assert done < total, "the run ended before the kill"
        assert proc.wait(timeout=120) == 0
        assert killed
        summary = json.loads(proc.stdout.read())
    finally:
        if proc.poll() is None:
            proc.kill()
        proc.wait()
        if proc.stdout:
            proc.stdout.close()
        if proc.stderr:
            proc.stderr.close()
        cluster.workers[0].wait()
        cluster.add_worker()  # for the tests after this one

    assert summary == {"files": len(originals), "read": len(originals), "kept": 0, "dropped": 0,
                       "failed": sum(1 for p in originals.values() if not serial[p]["ok"])}
    rows = meridel.dask.read_rows(out)
    assert [r["file"] for r in rows] == sorted(originals)
    for row in rows:
        original = originals[row["file"]]
        want = serial[original]
        want = {**want, "file": row["file"],
                "error": want["error"] and want["error"].replace(str(original), row["file"])}
        assert row == want
    manifest = __import__("pandas").read_json(out / "manifest.jsonl.gz", lines=True)
    assert list(manifest["file"]) == sorted(originals)
    assert set(manifest.columns) == {"file", "partition", "ok", "error", "size", "mtime_ns", "inode"}


def test_a_second_run_reads_only_new_and_changed_files(cluster, tmp_path):
    tree = tmp_path / "tree"
    (tree / "sub").mkdir(parents=True)
    photos = [p for p in media_files(CORPUS_DIR) if p.suffix.lower() == ".jpg"][:12]
    for i, path in enumerate(photos[:10]):
        shutil.copyfile(path, tree / ("sub" if i % 2 else "") / path.name)
    out = tmp_path / "catalog"
    with distributed.Client(cluster.address, timeout=30):
        first = meridel.dask.catalog([tree], out)
        assert first["read"] == 10 and first["kept"] == 0
        first_parts = {p.name: p.read_bytes() for p in out.glob("part-*")}

        files = sorted(str(p) for p in tree.rglob("*") if p.is_file())
        gone, changed, touched = files[0], files[1], files[2]
        os.unlink(gone)
        edited = tmp_path / "edited.jpg"
        assert meridel.set(changed, out=str(edited), rating=4)["ok"]
        os.replace(edited, changed)  # a new inode, and new contents
        os.utime(touched, ns=(0, 10**18))  # only the modification time
        added = [str(tree / "sub" / p.name) for p in photos[10:]]
        for source, target in zip(photos[10:], added):
            shutil.copyfile(source, target)
        junk = tree / "notes.jpg"
        junk.write_text("not a photo\n")

        second = meridel.dask.catalog([tree], out)
        assert sorted(second["read_files"]) == sorted([changed, touched, *added, str(junk)])
        assert (second["kept"], second["dropped"]) == (7, 1)
        fresh = tmp_path / "fresh"
        meridel.dask.catalog([tree], fresh, walk_on_workers=True)  # sub-folders listed there

    rows = meridel.dask.read_rows(out)
    assert rows == meridel.dask.read_rows(fresh)
    by_file = {r["file"]: r for r in rows}
    assert gone not in by_file
    assert by_file[changed]["rating"] == 4
    assert by_file[str(junk)]["ok"] is False and by_file[str(junk)]["error"]
    # Only the partitions the index names remain; those without a changed or gone file were
    # left as they were.
    index = json.loads((out / "catalog.json").read_text())
    parts = {p.name: p.read_bytes() for p in out.glob("part-*")}
    assert sorted(parts) == [p["name"] for p in index["partitions"]]
    untouched = {name for name in parts if name in first_parts}
    assert untouched and all(parts[name] == first_parts[name] for name in untouched)
    assert sum(p["rows"] for p in index["partitions"] if p["name"] in untouched) == 7


def test_strip_into_a_tree_on_the_cluster_gives_a_row_per_file(cluster, tmp_path):
    tree = tmp_path / "tree"
    (tree / "sub").mkdir(parents=True)
    photos = [p for p in media_files(CORPUS_DIR) if p.suffix.lower() == ".jpg"][:6]
    inputs = []
    for i, path in enumerate(photos):
        target = tree / ("sub" if i % 2 else "") / path.name
        shutil.copyfile(path, target)
        inputs.append(target)
    (tree / "broken.jpg").write_text("not a photo\n")
    before = {p: p.read_bytes() for p in tree.rglob("*") if p.is_file()}
    out = tmp_path / "out"
    proc = run_module("strip", str(tree), "--out", str(out), "--only", "location",
                      "--scheduler", cluster.address)
    rows = [json.loads(line) for line in proc.stdout.splitlines()]
    assert proc.returncode == 1, proc.stderr[-2000:]  # the broken file failed
    assert sorted(r["file"] for r in rows) == sorted(str(p) for p in before)
    for row in rows:
        expected_out = out / os.path.relpath(row["file"], tree)
        assert row["output"] == str(expected_out)
        if row["file"].endswith("broken.jpg"):
            assert row["ok"] is False and row["error"]
            assert not expected_out.exists()
        else:
            assert row["ok"], row
            assert expected_out.exists() == row["written"]
            assert row == meridel.strip(row["file"], dry_run=True, only="location") | {
                "written": row["written"], "output": row["output"], "dry_run": False}
    assert {p: p.read_bytes() for p in tree.rglob("*") if p.is_file()} == before


def test_bad_command_lines_are_usage_errors():
    assert run_module("set", "x.jpg", "--out", "o").returncode == 2  # nothing to set
    assert run_module("catalog", "x").returncode == 2  # --out missing


def test_files_that_cannot_be_read_are_rows_and_are_read_again(tmp_path):
    """Without a cluster (the local scheduler): a path that is gone and a file that is not a
    photo are rows with the reason; a file no longer there is read again on every run."""
    photo = tmp_path / "photo.jpg"
    shutil.copyfile(next(p for p in media_files(CORPUS_DIR) if p.suffix.lower() == ".jpg"), photo)
    junk = tmp_path / "junk.jpg"
    junk.write_text("not a photo\n")
    gone = tmp_path / "gone.jpg"
    out = tmp_path / "catalog"
    paths = [str(photo), str(junk), str(gone)]
    first = meridel.dask.catalog(paths, out)
    rows = {r["file"]: r for r in meridel.dask.read_rows(out)}
    assert (first["files"], first["failed"]) == (3, 2)
    assert rows[str(photo)]["ok"] and rows[str(photo)]["size"] == photo.stat().st_size
    for path in (junk, gone):
        assert rows[str(path)]["ok"] is False and str(path) in rows[str(path)]["error"]
    assert rows[str(gone)]["inode"] is None
    second = meridel.dask.catalog(paths, out)
    assert second["read_files"] == [str(gone)]
