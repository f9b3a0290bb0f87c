"""meridel.Service: a `meridel serve` process driven from Python, from several threads, with its
answers equal to the tool's own --json lines; refusals are responses, a service that dies fails
what was pending."""

from __future__ import annotations

import os
import signal
import time
from concurrent.futures import ThreadPoolExecutor

from pathlib import Path

import pytest

import meridel


@pytest.fixture
def service_env(tool, monkeypatch):
    monkeypatch.setenv("MERIDEL_TOOL", str(tool.path))


def without_id(response: dict) -> dict:
    assert isinstance(response.pop("id"), int)
    return response


@pytest.mark.parametrize("ordered", [False, True])
def test_answers_from_many_threads_equal_the_tools_lines(service_env, tool, corpus, tmp_path, ordered):
    paths = [str(p) for p in corpus] + [str(tmp_path / "missing.jpg")]
    expected = tool.info_json(paths)
    with meridel.Service(jobs=3, ordered=ordered) as service:
        with ThreadPoolExecutor(4) as threads:
            futures = list(threads.map(lambda p: service.submit("info", p), paths))
        answers = [without_id(f.result(timeout=60)) for f in futures]
    assert answers == [expected[p] for p in paths]


def test_thousands_in_flight_from_one_thread(service_env, tool, corpus):
    """More requests than the pipes hold, all sent before any is collected."""
    paths = [str(p) for p in corpus]
    expected = tool.info_json(paths)
    with meridel.Service(jobs=3) as service:
        futures = [(p, service.submit("info", p)) for p in paths * 25]
        for path, future in futures:
            assert without_id(future.result(timeout=120)) == expected[path]


def test_edits_and_refusals(service_env, tool, corpus, tmp_path):
    photo = next(str(p) for p in corpus if p.suffix.lower() == ".jpg")
    other = [str(p) for p in corpus if p.suffix.lower() == ".jpg"][1]
    with meridel.Service(jobs=2) as service:
        cases = [
            (("strip", photo), {"dry_run": True, "only": ["location", "identity"]},
             ["strip", photo, "--dry-run", "--only", "location,identity"]),
            (("set", photo), {"dry_run": True, "gps": (48.5, -2.25, 10), "rating": 2},
             ["set", photo, "--dry-run", "--gps", "48.5,-2.25,10", "--rating", "2"]),
            (("copy-metadata", photo), {"source": other, "dry_run": True},
             ["copy-metadata", other, photo, "--dry-run"]),
        ]
        for (cmd, path), options, arguments in cases:
            assert without_id(service.request(cmd, path, **options)) == tool.run_json(arguments)

        out = tmp_path / "clean.jpg"
        written = without_id(service.request("strip", photo, output=out))
        assert written["ok"] and written["written"] and written["output"] == str(out)
        assert meridel.info(out)["gps"] is None

        for cmd, path, options, why in [
            ("info", photo, {"colour": True}, "unknown option 'colour'"),
            ("info", str(tmp_path), {}, "a folder"),
            ("strip", photo, {}, "refusing to write"),
            ("set", photo, {"rating": 9, "dry_run": True}, "rating"),
            ("rotate", photo, {}, "unknown command 'rotate'"),
        ]:
            response = service.request(cmd, path, **options)
            assert response["ok"] is False and why in response["error"], response
    assert service.close() == 0


def test_a_service_that_dies_fails_what_is_pending(service_env, monkeypatch, corpus):
    monkeypatch.setenv("MERIDEL_FAULT_WORKER_HANG", corpus[0].name)
    service = meridel.Service(jobs=1)
    pending = service.submit("info", corpus[0])
    workers = []
    deadline = time.monotonic() + 10
    while not workers and time.monotonic() < deadline:
        workers = (Path(f"/proc/{service.pid}/task/{service.pid}/children").read_text()).split()
        time.sleep(0.01)
    assert len(workers) == 1
    os.kill(service.pid, signal.SIGKILL)
    with pytest.raises(meridel.Error, match="ended"):
        pending.result(timeout=30)
    with pytest.raises(meridel.Error):
        service.submit("info", corpus[0])
    service.close()
    # The worker stuck on the file went with its service (a zombie not yet reaped by init has
    # gone too).
    def running(pid):
        try:
            return Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0] != "Z"
        except (FileNotFoundError, ProcessLookupError):
            return False

    deadline = time.monotonic() + 30
    while running(workers[0]) and time.monotonic() < deadline:
        time.sleep(0.01)
    assert not running(workers[0])


def test_a_missing_tool_is_an_error(monkeypatch, tmp_path):
    monkeypatch.delenv("MERIDEL_TOOL", raising=False)
    monkeypatch.setenv("PATH", str(tmp_path))
    with pytest.raises(meridel.Error, match="not found"):
        meridel.Service()
