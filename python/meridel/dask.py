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

__all__ = ["catalog", "info", "main", "partition_size_for", "read_catalog", "read_rows", "strip", "walk"]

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
    return meridel.failed_report(file, message, getattr(error, "error_code", "failed"))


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


# ---- catalogs: info over a tree, kept on disk and brought up to date -------------------------

# A catalog folder holds the partitions part-GGGGGG-NNNNN.jsonl.gz (info rows plus size, mtime_ns
# and inode, sorted by file within each; written by the workers), manifest.jsonl.gz (one row a
# file: file, partition, ok, error, size, mtime_ns, inode; the client reads only this) and
# catalog.json (the version, the fields of a row and the partitions). Partitions are written
# first, then the manifest, then catalog.json, each complete under a temporary name and renamed;
# partitions that no manifest names are removed last, so a run stopped anywhere leaves a usable
# catalog.
CATALOG_VERSION = 1
_INDEX = "catalog.json"
_MANIFEST = "manifest.jsonl.gz"
_STAT_FIELDS = ("size", "mtime_ns", "inode")
_MANIFEST_FIELDS = ("file", "partition", "ok", "error") + _STAT_FIELDS

Stat = tuple[int, int, int]


def walk(paths: Iterable[Any]) -> list[str]:
    """Every regular file named or below the folders named, sorted within each folder; links to
    folders are not followed. A path that does not exist is kept (its row tells why)."""
    found: list[str] = []
    for given in _paths(paths):
        if not os.path.isdir(given):
            found.append(given)
            continue
        for folder, dirs, files in os.walk(given):
            dirs.sort()
            for name in sorted(files):
                path = os.path.join(folder, name)
                if os.path.isfile(path):
                    found.append(path)
    return found


def _stat_of(path: str) -> Stat | None:
    try:
        st = os.stat(path)
    except OSError:
        return None
    return (st.st_size, st.st_mtime_ns, st.st_ino)


def _catalog_row(path: str) -> dict[str, Any]:
    before = _stat_of(path)
    row = _info_row(path)
    after = _stat_of(path)
    if before is not None and after != before:
        # Read while it changed or went away: the row says so, and the next run reads it again.
        row = meridel.failed_report(path, path + ": the file changed while it was read")
    row.update(zip(_STAT_FIELDS, before if before is not None else (None, None, None)))
    return row


def _write_atomically(path: str, write: Any) -> None:
    temporary = f"{path}.tmp-{os.getpid()}"
    try:
        write(temporary)
        os.replace(temporary, path)
    except BaseException:
        if os.path.exists(temporary):
            os.unlink(temporary)
        raise


def _write_jsonl_gz(path: str, rows: Iterable[dict[str, Any]]) -> None:
    import gzip
    import json

    def write(target: str) -> None:
        # No name or time in the gzip header: the same rows give the same bytes.
        with open(target, "wb") as raw, gzip.GzipFile(
            filename="", mode="wb", fileobj=raw, mtime=0, compresslevel=6
        ) as f:
            for row in rows:
                f.write((json.dumps(row, ensure_ascii=False) + "\n").encode("utf-8"))

    _write_atomically(path, write)


def _read_jsonl_gz(path: str) -> list[dict[str, Any]]:
    import gzip
    import json

    with gzip.open(path, "rt", encoding="utf-8") as f:
        return [json.loads(line) for line in f if line.strip()]


def _manifest_entry(row: dict[str, Any], partition: str) -> dict[str, Any]:
    return {key: (partition if key == "partition" else row[key]) for key in _MANIFEST_FIELDS}


def _write_part(out: str, name: str, rows: list[dict[str, Any]]) -> list[dict[str, Any]]:
    rows.sort(key=lambda r: r["file"])
    _write_jsonl_gz(os.path.join(out, name), rows)
    return [_manifest_entry(r, name) for r in rows]


def _read_part(out: str, name: str, paths: list[str]) -> list[dict[str, Any]]:
    """On a worker: reads paths into the partition name; returns its manifest entries."""
    return _write_part(out, name, [_catalog_row(p) for p in paths])


def _filter_part(out: str, old: str, name: str, drop: frozenset[str]) -> list[dict[str, Any]]:
    """On a worker: the partition old without the rows of drop, as the partition name."""
    rows = [r for r in _read_jsonl_gz(os.path.join(out, old)) if r["file"] not in drop]
    return _write_part(out, name, rows) if rows else []


def _read_index(out: str) -> dict[str, Any] | None:
    import json

    try:
        with open(os.path.join(out, _INDEX), encoding="utf-8") as f:
            index = json.load(f)
    except FileNotFoundError:
        return None
    if index.get("version") != CATALOG_VERSION:
        raise meridel.ArgumentError("not a catalog of this version", out)
    return index


def read_rows(out: str | os.PathLike[str]) -> list[dict[str, Any]]:
    """The rows of a catalog, sorted by file."""
    out_text = _text(out)
    index = _read_index(out_text)
    if index is None:
        raise meridel.FileError(None, "no catalog here", out_text)
    rows: list[dict[str, Any]] = []
    for part in index["partitions"]:
        rows.extend(_read_jsonl_gz(os.path.join(out_text, part["name"])))
    return sorted(rows, key=lambda r: r["file"])


def read_catalog(out: str | os.PathLike[str]) -> Any:
    """The catalog as one pandas DataFrame (a row a file)."""
    import pandas

    return pandas.DataFrame.from_records(read_rows(out))


def _walk_with_stats(folder: str) -> list[tuple[str, Stat | None]]:
    return [(path, _stat_of(path)) for path in walk([folder])]


def _walk_on_workers(paths: list[str]) -> dict[str, Stat | None]:
    """Walks each folder's sub-folders as tasks on the active scheduler, for trees too large to
    list from one machine; the files directly inside a folder given are listed here."""
    import dask

    tasks = []
    current: dict[str, Stat | None] = {}
    for given in paths:
        if not os.path.isdir(given):
            current[given] = _stat_of(given)
            continue
        with os.scandir(given) as entries:
            for entry in sorted(entries, key=lambda e: e.name):
                if entry.is_dir(follow_symlinks=False):
                    tasks.append(dask.delayed(_walk_with_stats)(entry.path))
                elif entry.is_file():
                    current[entry.path] = _stat_of(entry.path)
    for part in dask.compute(*tasks):
        current.update(part)
    return current


def _run_tasks(tasks: list[Any], progress: Any) -> list[Any]:
    """Computes delayed tasks on the active scheduler, reporting each one done."""
    import dask

    try:
        import distributed

        client = distributed.get_client()
    except (ImportError, ValueError):
        client = None
    if client is None:
        return list(dask.compute(*tasks))
    futures = client.compute(tasks)
    for done, _ in enumerate(distributed.as_completed(futures), 1):
        if progress is not None:
            progress(done, len(futures))
    return client.gather(futures)


def catalog(
    paths: Iterable[Any],
    out: str | os.PathLike[str],
    *,
    progress: Any = None,
    walk_on_workers: bool = False,
) -> dict[str, Any]:
    """Builds or brings up to date the catalog of every file below paths in the folder out.

    Files already catalogued with the same size, modification time and inode keep their rows;
    new and changed files are read and written on the active Dask scheduler's workers (which
    must see the same paths, out included), and the rows of files that are gone are dropped.
    walk_on_workers lists the sub-folders on the workers too. progress(done, total) is called as
    each task ends. Returns {files, read, kept, dropped, failed, read_files}.
    """
    import dask
    import json

    out_text = _text(out)
    os.makedirs(out_text, exist_ok=True)
    index = _read_index(out_text)
    old = _read_jsonl_gz(os.path.join(out_text, _MANIFEST)) if index else []
    if walk_on_workers:
        current = _walk_on_workers(_paths(paths))
    else:
        current = {path: _stat_of(path) for path in walk(paths)}

    keep: dict[str, list[dict[str, Any]]] = {}  # partition: its entries that stay
    drop: dict[str, set[str]] = {}  # partition: its files that changed or are gone
    known: set[str] = set()
    for entry in old:
        stat = current.get(entry["file"], ())
        same = stat is not None and tuple(entry[k] for k in _STAT_FIELDS) == stat
        if same:
            known.add(entry["file"])
            keep.setdefault(entry["partition"], []).append(entry)
        else:
            drop.setdefault(entry["partition"], set()).add(entry["file"])
    todo = sorted(path for path in current if path not in known)
    dropped = sum(1 for entry in old if entry["file"] not in current)

    generation = (index["generation"] + 1) if index else 1
    names = (f"part-{generation:06d}-{k:05d}.jsonl.gz" for k in range(1 << 30))
    tasks = []
    entries: list[dict[str, Any]] = []
    for part, files in keep.items():
        if part in drop:  # rewritten without the rows that go
            tasks.append(
                dask.delayed(_filter_part)(out_text, part, next(names), frozenset(drop[part]))
            )
        else:
            entries.extend(files)
    size = partition_size_for(len(todo))
    for start in range(0, len(todo), size):
        tasks.append(dask.delayed(_read_part)(out_text, next(names), todo[start : start + size]))
    for part_entries in _run_tasks(tasks, progress):
        entries.extend(part_entries)
    entries.sort(key=lambda e: e["file"])

    _write_jsonl_gz(os.path.join(out_text, _MANIFEST), entries)
    counts: dict[str, int] = {}
    for entry in entries:
        counts[entry["partition"]] = counts.get(entry["partition"], 0) + 1
    fields = list(meridel.failed_report("-", "-")) + list(_STAT_FIELDS)
    new_index = {
        "version": CATALOG_VERSION,
        "generation": generation,
        "fields": fields,
        "files": len(entries),
        "partitions": [{"name": name, "rows": counts[name]} for name in sorted(counts)],
    }

    def write_index(target: str) -> None:
        with open(target, "w", encoding="utf-8") as f:
            json.dump(new_index, f, indent=1)
            f.write("\n")

    _write_atomically(os.path.join(out_text, _INDEX), write_index)
    # Partitions no longer named: those replaced, emptied, or left by a run that stopped.
    for name in os.listdir(out_text):
        if name.startswith("part-") and name not in counts:
            try:
                os.unlink(os.path.join(out_text, name))
            except FileNotFoundError:
                pass
    return {
        "files": len(entries),
        "read": len(todo),
        "kept": len(entries) - len(todo),
        "dropped": dropped,
        "failed": sum(1 for e in entries if not e["ok"]),
        "read_files": todo,
    }


# ---- the command line: python3 -m meridel.dask catalog|strip|set -----------------------------


def _edit_row(item: tuple[str, str | None], command: str, options: dict[str, Any]) -> dict[str, Any]:
    path, out = item
    try:
        if out is not None and not options.get("dry_run"):
            os.makedirs(os.path.dirname(out) or ".", exist_ok=True)
        edit = meridel.set if command == "set" else meridel.strip
        return edit(path, out=out, **options)
    except Exception as error:
        return {
            "file": path,
            "ok": False,
            "error": _failure(path, error)["error"],
            "changes": [],
            "written": False,
            "output": out,
            "dry_run": bool(options.get("dry_run")),
        }


def _edit_items(paths: list[str], out: str | None) -> list[tuple[str, str | None]]:
    """Each file with its output: out/<below the folder given>, or out/<name> for a file."""
    items: list[tuple[str, str | None]] = []
    for given in paths:
        if os.path.isdir(given):
            for path in walk([given]):
                target = os.path.join(out, os.path.relpath(path, given)) if out else None
                items.append((path, target))
        else:
            items.append((given, os.path.join(out, os.path.basename(given)) if out else None))
    return items


def _parser() -> Any:
    import argparse

    parser = argparse.ArgumentParser(
        prog="python3 -m meridel.dask",
        description="Catalogs and edits of many files on a Dask cluster.",
    )
    parser.add_argument("--scheduler", help="tcp://HOST:PORT of a running scheduler")
    parser.add_argument(
        "--workers", type=int, default=None, help="worker processes of the local cluster"
    )
    commands = parser.add_subparsers(dest="command", required=True)
    cat = commands.add_parser("catalog", help="build or bring up to date a catalog")
    cat.add_argument("paths", nargs="+", metavar="PATH")
    cat.add_argument("--out", required=True, metavar="CATALOG", help="the catalog's folder")
    cat.add_argument(
        "--walk-on-workers", action="store_true", help="list the sub-folders on the workers"
    )
    for name in ("strip", "set"):
        edit = commands.add_parser(name, help=f"{name} every file into an output tree")
        edit.add_argument("paths", nargs="+", metavar="PATH")
        where = edit.add_mutually_exclusive_group(required=True)
        where.add_argument("--out", metavar="TREE", help="the output tree")
        where.add_argument("--in-place", action="store_true")
        where.add_argument("--dry-run", action="store_true")
        edit.add_argument("--keep-time", action="store_true")
        if name == "strip":
            edit.add_argument("--only", help="CATEGORY,...")
        else:
            edit.add_argument("--gps", help="LAT,LON[,ALT]")
            edit.add_argument("--capture-time")
            edit.add_argument("--rating", type=float)
            edit.add_argument("--description")
            edit.add_argument("--keywords", help="K1,K2,...")
            edit.add_argument("--orientation", type=int)
    for sub in (cat,) + tuple(commands.choices[n] for n in ("strip", "set")):
        sub.add_argument(
            "--scheduler", default=argparse.SUPPRESS, help="tcp://HOST:PORT of a running scheduler"
        )
        sub.add_argument(
            "--workers",
            type=int,
            default=argparse.SUPPRESS,
            help="without --scheduler: worker processes of a local cluster (default: the cores)",
        )
    return parser


def _edit_options(args: Any) -> dict[str, Any]:
    options: dict[str, Any] = {
        "in_place": args.in_place,
        "dry_run": args.dry_run,
        "keep_time": args.keep_time,
    }
    if args.command == "strip":
        if args.only:
            options["only"] = args.only
        return options
    if args.gps:
        try:
            options["gps"] = tuple(float(v) for v in args.gps.split(","))
        except ValueError:
            raise meridel.ArgumentError("--gps: expected LAT,LON or LAT,LON,ALT") from None
    for key in ("capture_time", "rating", "description", "orientation"):
        if getattr(args, key) is not None:
            options[key] = getattr(args, key)
    if args.keywords is not None:
        options["keywords"] = [k for k in args.keywords.split(",") if k]
    if len(options) == 3:
        raise meridel.ArgumentError("set: nothing to set")
    return options


def main(argv: list[str] | None = None) -> int:
    import json
    import sys

    import distributed

    args = _parser().parse_args(argv)
    try:
        options = _edit_options(args) if args.command != "catalog" else {}
    except meridel.ArgumentError as error:
        print(f"meridel.dask: {error}", file=sys.stderr)
        return 2
    if args.scheduler:
        client = distributed.Client(args.scheduler)
        cluster = None
    else:
        cluster = distributed.LocalCluster(
            n_workers=args.workers or os.cpu_count() or 1,
            threads_per_worker=1,
            processes=True,
            dashboard_address=":0",
            host="127.0.0.1",
        )
        client = distributed.Client(cluster)
    try:
        with client:
            if args.command == "catalog":

                def progress(done: int, total: int) -> None:
                    print(f"progress: {done}/{total} partitions", file=sys.stderr, flush=True)

                summary = catalog(
                    args.paths, args.out, progress=progress, walk_on_workers=args.walk_on_workers
                )
                summary.pop("read_files")
                print(json.dumps(summary))
                return 0
            items = _edit_items(args.paths, args.out)
            bag = db.from_sequence(items, partition_size=partition_size_for(len(items)))
            rows = bag.map(_edit_row, command=args.command, options=options).compute()
            for row in rows:
                print(json.dumps(row, ensure_ascii=False))
            return 0 if all(r["ok"] for r in rows) else 1
    finally:
        if cluster is not None:
            cluster.close()


if __name__ == "__main__":
    from meridel.dask import main as _main

    raise SystemExit(_main())
