"""Batches over Dask: ``info`` and ``strip`` as dask.bag collections partitioned over the paths.

The collections run on whatever scheduler is active: the local threads (the module releases the
GIL, so threads read files in parallel), local processes, or a ``distributed.Client`` with worker
processes on many machines::

    import meridel.dask
    reports = meridel.dask.info(paths).compute()

Every path gives exactly one row, in input order. A file that cannot be read is a row with
``ok`` False and the reason in ``error`` (the tool's failed line), never an exception that loses
its partition; when a worker dies, the scheduler runs its partitions again elsewhere.
"""

from __future__ import annotations

import math
import os
from collections.abc import Iterable
from typing import Any

import dask.bag as db

import meridel

__all__ = ["info", "strip", "partition_size_for"]

# Files per partition: enough partitions to spread over a cluster, few enough that the
# scheduler's cost per task (about a millisecond) stays small beside the files' own.
_MAX_PARTITION = 200
_TARGET_PARTITIONS = 64


def partition_size_for(count: int) -> int:
    """The default number of files per partition for a batch of count files."""
    return max(1, min(_MAX_PARTITION, math.ceil(count / _TARGET_PARTITIONS)))


def _text(path: Any) -> str:
    return os.fsdecode(os.fspath(path))


def _paths(paths: Iterable[Any]) -> list[str]:
    if isinstance(paths, (str, bytes, os.PathLike)):
        raise meridel.ArgumentError(
            "give a list of paths (or a dask.bag of them), not one path", _text(paths)
        )
    return [_text(p) for p in paths]


def _bag(items: list[Any], npartitions: int | None, partition_size: int | None) -> db.Bag:
    if npartitions is not None and partition_size is not None:
        raise meridel.ArgumentError("give npartitions or partition_size, not both")
    if npartitions is None and partition_size is None:
        partition_size = partition_size_for(len(items))
    if npartitions is not None:
        return db.from_sequence(items, npartitions=max(1, min(npartitions, len(items) or 1)))
    return db.from_sequence(items, partition_size=partition_size)


def _failure(path: Any, error: BaseException) -> dict[str, Any]:
    file = _text(path) if isinstance(path, (str, bytes, os.PathLike)) else repr(path)
    if isinstance(error, meridel.Error):
        message = str(error)
    else:
        message = f"{type(error).__name__}: {error}"
    return meridel.failed_report(file, message)


def _info_row(path: Any, sidecar: bool = False) -> dict[str, Any]:
    try:
        return meridel.info(path, sidecar=sidecar)
    except Exception as error:  # one bad file never loses its partition
        return _failure(path, error)


def info(
    paths_or_bag: Iterable[Any] | db.Bag,
    *,
    npartitions: int | None = None,
    partition_size: int | None = None,
    sidecar: bool = False,
) -> db.Bag:
    """A bag of meridel.info reports, one per path, in input order.

    paths_or_bag: paths (str or os.PathLike), or a dask.bag of them (kept as partitioned).
    npartitions / partition_size: how a list of paths is split (default: up to 200 files per
    partition, about 64 partitions for small batches).
    Rows of files that cannot be read have ok False and the reason in error.
    """
    if isinstance(paths_or_bag, db.Bag):
        return paths_or_bag.map(_info_row, sidecar=sidecar)
    items = _paths(paths_or_bag)
    return _bag(items, npartitions, partition_size).map(_info_row, sidecar=sidecar)


def _strip_row(
    item: Any,
    out_dir: str | None,
    root: str | None,
    in_place: bool,
    only: Any,
    dry_run: bool,
    keep_time: bool,
) -> dict[str, Any]:
    path: Any = item
    out: str | None = None
    try:
        if isinstance(item, tuple):
            if len(item) != 2:
                raise meridel.ArgumentError("a pair (path, out) is expected, not " + repr(item))
            path, out = _text(item[0]), _text(item[1])
        else:
            path = _text(item)
            if out_dir is not None:
                if root is None:
                    raise meridel.ArgumentError("out_dir needs root= for a bag of paths", path)
                relative = os.path.relpath(path, root)
                if relative.startswith(os.pardir + os.sep) or relative == os.pardir:
                    raise meridel.ArgumentError("the file is not below root " + root, path)
                out = os.path.join(out_dir, relative)
        if out is not None and not dry_run:
            os.makedirs(os.path.dirname(out) or ".", exist_ok=True)
        return meridel.strip(
            path, out=out, in_place=in_place, only=only, dry_run=dry_run, keep_time=keep_time
        )
    except Exception as error:
        file = _text(path) if isinstance(path, (str, bytes, os.PathLike)) else repr(path)
        return {
            "file": file,
            "ok": False,
            "error": _failure(path, error)["error"],
            "changes": [],
            "written": False,
            "output": out,
            "dry_run": dry_run,
        }


def strip(
    paths_or_bag: Iterable[Any] | db.Bag,
    out_dir: str | os.PathLike[str] | None = None,
    *,
    in_place: bool = False,
    root: str | os.PathLike[str] | None = None,
    only: str | Iterable[str] | None = None,
    dry_run: bool = False,
    keep_time: bool = False,
    npartitions: int | None = None,
    partition_size: int | None = None,
) -> db.Bag:
    """A bag of meridel.strip results, one per path: {file, ok, error, changes, written, output,
    dry_run}.

    Each element is a path or a pair (path, out). With out_dir, a path's output is
    out_dir/<path relative to root>; root defaults to the deepest folder holding every path of
    a list (a bag needs root= given). in_place=True replaces each original instead (by renaming
    a complete, verified output over it). only picks categories as meridel.strip does.
    """
    if out_dir is not None and in_place:
        raise meridel.ArgumentError("give either out_dir or in_place=True, not both")
    out_text = _text(out_dir) if out_dir is not None else None
    root_text = _text(root) if root is not None else None
    if isinstance(paths_or_bag, db.Bag):
        bag = paths_or_bag
    else:
        items = list(paths_or_bag) if not isinstance(paths_or_bag, (str, bytes, os.PathLike)) else None
        if items is None:
            raise meridel.ArgumentError(
                "give a list of paths (or a dask.bag of them), not one path", _text(paths_or_bag)
            )
        plain = [_text(p) for p in items if not isinstance(p, tuple)]
        if out_text is not None and root_text is None and plain:
            root_text = os.path.commonpath([os.path.dirname(os.path.abspath(p)) for p in plain])
            if not all(os.path.isabs(p) for p in plain):
                root_text = os.path.relpath(root_text)
        if out_text is None and not in_place and not dry_run:
            if any(not isinstance(p, tuple) for p in items):
                raise meridel.ArgumentError("give out_dir=, in_place=True or (path, out) pairs")
        bag = _bag(items, npartitions, partition_size)
    return bag.map(
        _strip_row,
        out_dir=out_text,
        root=root_text,
        in_place=in_place,
        only=only,
        dry_run=dry_run,
        keep_time=keep_time,
    )
