"""Threads share the module: the library runs without the GIL, so a thread pool over the files
gives the serial results; one Policy shared by threads over their own metadata is safe."""

from __future__ import annotations

from concurrent.futures import ThreadPoolExecutor


import meridel
from conftest import EXAMPLES_DIR, fixtures, media_files, CORPUS_DIR, SAMPLES_DIR


def row(path):
    try:
        return meridel.info(path)
    except meridel.FileError as error:
        return meridel.failed_report(str(path), str(error))


def test_thread_pool_over_the_files_gives_the_serial_results():
    paths = [str(p) for p in media_files(CORPUS_DIR) + media_files(SAMPLES_DIR) + fixtures()]
    serial = [row(p) for p in paths]
    differing = set()
    for _ in range(3):  # several rounds: a race shows as a difference in one of them
        with ThreadPoolExecutor(max_workers=8) as pool:
            parallel = list(pool.map(row, paths * 2))
        for got, expected in zip(parallel, serial * 2):
            differing |= {key for key in expected if key != "records" and got[key] != expected[key]}
            records = set(got["records"]) | set(expected["records"])
            differing |= {
                "records/" + op
                for op in records
                if got["records"].get(op) != expected["records"].get(op)
            }
    assert not differing, f"threads changed {sorted(differing)}"


def test_one_policy_shared_by_threads():
    policy = meridel.Policy()
    fixture = EXAMPLES_DIR / "location-jpeg-exif-gps.json"
    expected = policy.encode("gps-block", meridel.Metadata.load_fixture(fixture)).data

    def work(_):
        metadata = meridel.Metadata.load_fixture(fixture)
        out = []
        for _ in range(50):
            out.append(policy.encode("gps-block", metadata).data)
            policy.remove("gps-removal", metadata)
            policy.decode("gps-block", metadata, expected)
        return out

    with ThreadPoolExecutor(max_workers=8) as pool:
        results = [data for chunk in pool.map(work, range(16)) for data in chunk]
    assert results == [expected] * (16 * 50)


def test_threads_on_one_file_object_are_serialised():
    """A File is not thread-safe; the module serialises calls on one object."""
    policy = meridel.Policy()
    with meridel.open(EXAMPLES_DIR / "location-jpeg-exif-gps.json") as file:
        metadata = file.metadata
        expected = policy.encode("gps-block", metadata).data

        def work(_):
            return [policy.encode("gps-block", metadata).data for _ in range(100)]

        with ThreadPoolExecutor(max_workers=8) as pool:
            results = [d for chunk in pool.map(work, range(8)) for d in chunk]
    assert results == [expected] * 800
