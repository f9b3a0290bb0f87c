"""A client of ``meridel serve``: one stay-open service process, many requests.

::

    with meridel.Service(jobs=4) as service:
        report = service.request("info", "photo.jpg")            # the tool's info --json line
        futures = [service.submit("info", p) for p in paths]     # answered as they finish
        reports = [f.result() for f in futures]
        service.request("strip", "a.jpg", output="clean.jpg", only=["location"])

Every response is a dict with the request's ``id`` and the fields of the command's ``--json``
line; a request the service refused (unknown option, missing path, a file past the deadline)
comes back with ``ok`` False and the reason in ``error``, never as an exception. Requests may be
sent from several threads at once.
"""

from __future__ import annotations

import itertools
import json
import os
import shutil
import subprocess
import threading
from concurrent.futures import Future
from typing import Any

from ._errors import ArgumentError, Error

__all__ = ["Service"]


def _find_tool(tool: str | os.PathLike[str] | None) -> str:
    if tool is not None:
        return os.fspath(tool)
    given = os.environ.get("MERIDEL_TOOL")
    if given:
        return given
    found = shutil.which("meridel")
    if found is None:
        raise Error("the meridel tool was not found: give tool= or set MERIDEL_TOOL")
    return found


class Service:
    """A ``meridel serve`` process and the requests in flight to it."""

    def __init__(
        self,
        jobs: int | None = None,
        *,
        ordered: bool = False,
        timeout: float | None = None,
        max_memory: str | int | None = None,
        tool: str | os.PathLike[str] | None = None,
    ) -> None:
        """jobs: worker processes (default: the number of cores); timeout: a request's deadline
        in seconds (default 30; 0 for none); max_memory: each worker's cap ("512M", or bytes)."""
        command = [_find_tool(tool), "serve"]
        if jobs is not None:
            if jobs < 1:
                raise ArgumentError("jobs must be at least 1")
            command += ["-j", str(jobs)]
        if ordered:
            command.append("--ordered")
        if timeout is not None:
            command += ["--timeout", f"{float(timeout)}s"]
        if max_memory is not None:
            command += ["--max-memory", str(max_memory)]
        self._process = subprocess.Popen(
            command,
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            text=True,
            encoding="utf-8",
            bufsize=1,
        )
        self._ids = itertools.count(1)
        self._pending: dict[int, Future[dict[str, Any]]] = {}
        # Two locks: a write that waits for the service to read must never keep the reader from
        # taking responses off the other pipe, or both pipes fill and neither side moves.
        self._lock = threading.Lock()  # the pending futures
        self._write_lock = threading.Lock()  # one request line at a time on the pipe
        self._closed = False
        self._ended = False  # the reader saw the service's output end
        self._reader = threading.Thread(target=self._read, name="meridel-serve-reader", daemon=True)
        self._reader.start()

    def _read(self) -> None:
        assert self._process.stdout is not None
        for line in self._process.stdout:
            try:
                response = json.loads(line)
            except ValueError:
                continue
            with self._lock:
                future = self._pending.pop(response.get("id"), None)
            if future is not None:
                future.set_result(response)
        # The service ended: whatever is still waiting will never be answered, and a request sent
        # from now on would not be either (a worker that outlives the service for a moment can
        # still hold the input pipe open, so the write itself may succeed).
        with self._lock:
            self._ended = True
            pending, self._pending = self._pending, {}
        for future in pending.values():
            future.set_exception(Error("the meridel service ended before answering"))

    def submit(self, cmd: str, path: str | os.PathLike[str], **options: Any) -> Future[dict[str, Any]]:
        """Sends one request; the future's result is its response dict.

        options are the command's options by name (``output=``, ``in_place=True``,
        ``only=["location"]``, ``gps=(lat, lon)``, ``source=`` for copy-metadata)."""
        request: dict[str, Any] = {"cmd": cmd, "path": os.fspath(path)}
        for key, value in options.items():
            request[key] = os.fspath(value) if isinstance(value, os.PathLike) else value
            if isinstance(value, tuple):
                request[key] = list(value)
        future: Future[dict[str, Any]] = Future()
        with self._write_lock:
            with self._lock:
                if self._closed:
                    raise Error("the meridel service is closed")
                if self._ended:
                    raise Error("the meridel service has ended")
                request_id = next(self._ids)
                self._pending[request_id] = future
            request["id"] = request_id
            assert self._process.stdin is not None
            try:
                self._process.stdin.write(json.dumps(request) + "\n")
                self._process.stdin.flush()
            except (BrokenPipeError, ValueError, OSError) as error:
                with self._lock:
                    self._pending.pop(request_id, None)
                raise Error("the meridel service has ended") from error
        return future

    def request(self, cmd: str, path: str | os.PathLike[str], **options: Any) -> dict[str, Any]:
        """Sends one request and waits for its response."""
        return self.submit(cmd, path, **options).result()

    def close(self) -> int:
        """Ends the input; the service answers what is in flight and exits. Returns its exit
        code."""
        with self._write_lock:
            with self._lock:
                closing = not self._closed
                self._closed = True
            if closing:
                assert self._process.stdin is not None
                try:
                    self._process.stdin.close()
                except (BrokenPipeError, OSError):
                    pass
        code = self._process.wait()
        self._reader.join()
        if self._process.stdout is not None:
            self._process.stdout.close()
        return code

    @property
    def pid(self) -> int:
        return self._process.pid

    def __enter__(self) -> Service:
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()
