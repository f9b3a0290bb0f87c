"""meridel.dask: bags of info and strip results on the local schedulers and on a distributed
cluster of worker processes (loopback only), including a worker killed in the middle of a run."""

from __future__ import annotations

import os
import signal
import time
from pathlib import Path

import pytest

import meridel
from conftest import fixtures, media_files, SAMPLES_DIR

dask = pytest.importorskip("dask")
db = pytest.importorskip("dask.bag")
distributed = pytest.importorskip("distributed")
import meridel.dask  # noqa: E402

# How many times the corpus is copied (as symbolic links) for the cluster runs.
COPIES = int(os.environ.get("MERIDEL_DASK_COPIES", "200"))
KILL_COPIES = max(1, COPIES // 2)


def serial_row(path) -> dict:
    try:
        return meridel.info(path)
    except meridel.FileError as error:
        return meridel.failed_report(str(path), str(error), error.error_code)


def mixed_paths(tmp_path: Path) -> list[str]:
    """Readable files with a missing one and a non-image among them."""
    junk = tmp_path / "notes.jpg"
    junk.write_text("not a photo\n")
    paths = [str(p) for p in fixtures()[:6] + media_files(SAMPLES_DIR)]
    paths.insert(2, str(tmp_path / "missing.jpg"))
    paths.insert(5, str(junk))
    return paths


@pytest.mark.parametrize("scheduler", ["sync", "threads"])
def test_local_schedulers_give_one_row_per_path_in_order(tmp_path, scheduler):
    paths = mixed_paths(tmp_path)
    bag = meridel.dask.info(paths, partition_size=3)
    assert bag.npartitions == -(-len(paths) // 3)
    rows = bag.compute(scheduler=scheduler)
    assert [r["file"] for r in rows] == paths
    assert rows == [serial_row(p) for p in paths]
    failed = [r for r in rows if not r["ok"]]
    assert {r["file"] for r in failed} >= {paths[2], paths[5]}
    assert all(r["error"] for r in failed)


def test_a_bag_of_paths_keeps_its_partitions(tmp_path):
    paths = mixed_paths(tmp_path)
    bag = db.from_sequence(paths, npartitions=4)
    result = meridel.dask.info(bag)
    assert result.npartitions == 4
    assert result.compute(scheduler="sync") == [serial_row(p) for p in paths]


def test_bad_batch_arguments():
    with pytest.raises(meridel.ArgumentError):
        meridel.dask.info("one/path.jpg")  # a str is not a list of paths
    with pytest.raises(meridel.ArgumentError):
        meridel.dask.info(["a.jpg"], npartitions=2, partition_size=2)
    with pytest.raises(meridel.ArgumentError):
        meridel.dask.strip(["a.jpg"])  # neither out_dir nor in_place


def test_strip_into_a_folder_mirrors_the_tree(tmp_path):
    source = tmp_path / "in"
    (source / "sub").mkdir(parents=True)
    inputs = []
    for i, fixture in enumerate(fixtures()[:4]):
        target = source / ("sub" if i % 2 else "") / fixture.name
        target.write_bytes(fixture.read_bytes())
        inputs.append(str(target))
    before = {p: Path(p).read_bytes() for p in inputs}
    out = tmp_path / "out"
    rows = meridel.dask.strip(inputs + [str(source / "missing.json")], out, only="location").compute(
        scheduler="sync"
    )
    assert [r["file"] for r in rows] == inputs + [str(source / "missing.json")]
    assert rows[-1]["ok"] is False and rows[-1]["error"]
    for row in rows[:-1]:
        expected = out / os.path.relpath(row["file"], source)
        if row["ok"]:
            assert row["output"] == str(expected) and expected.exists()
        else:
            assert row["error"]
    assert {p: Path(p).read_bytes() for p in inputs} == before


# ---- a distributed cluster of worker processes -----------------------------------------------


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(
        n_workers=2,
        threads_per_worker=1,
        processes=True,
        dashboard_address=None,
        host="127.0.0.1",
        silence_logs=40,
    )
    with distributed.Client(cluster) as c:
        yield c
    cluster.close()


@pytest.fixture(scope="module")
def copied_corpus(tmp_path_factory, corpus):
    """The corpus linked COPIES times into a temporary folder, and its serial answers."""
    root = tmp_path_factory.mktemp("copies")
    originals = {}
    for i in range(COPIES):
        folder = root / f"copy{i:04d}"
        folder.mkdir()
        for path in corpus:
            link = folder / path.name
            link.symlink_to(path)
            originals[str(link)] = path
    serial = {path: serial_row(path) for path in corpus}
    return list(originals), originals, serial


def assert_every_file_answered(rows, paths, originals, serial):
    assert len(rows) == len(paths)
    for row, path in zip(rows, paths):
        assert row["file"] == path
        assert row == {**serial[originals[path]], "file": path}


def test_cluster_results_equal_the_serial_run(client, copied_corpus):
    paths, originals, serial = copied_corpus
    rows = meridel.dask.info(paths).compute()  # the client is the active scheduler
    assert_every_file_answered(rows, paths, originals, serial)
    workers = client.run(os.getpid)
    assert len(set(workers.values())) == 2 and os.getpid() not in workers.values()


def test_a_worker_killed_mid_run_still_answers_every_file(client, copied_corpus):
    paths, originals, serial = copied_corpus
    paths = paths[: KILL_COPIES * len(serial)]
    bag = meridel.dask.info(paths, partition_size=50).persist()
    futures = distributed.futures_of(bag)
    deadline = time.monotonic() + 60
    while sum(f.done() for f in futures) < len(futures) // 4:
        assert time.monotonic() < deadline, "the cluster made no progress"
        time.sleep(0.02)
    done_before_kill = sum(f.done() for f in futures)
    assert done_before_kill < len(futures), "the run ended before the kill"
    victim = sorted(client.run(os.getpid).values())[0]
    os.kill(victim, signal.SIGKILL)

    rows = bag.compute()
    assert_every_file_answered(rows, paths, originals, serial)
    client.wait_for_workers(2, timeout=30)  # the nanny started a new worker
    assert victim not in client.run(os.getpid).values()
