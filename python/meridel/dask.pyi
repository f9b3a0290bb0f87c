"""Type stubs of meridel.dask."""

import os
from collections.abc import Callable, Iterable
from typing import Any

import dask.bag

_Path = str | bytes | os.PathLike[str] | os.PathLike[bytes]

def partition_size_for(count: int) -> int: ...
def info(
    paths_or_bag: Iterable[_Path] | dask.bag.Bag,
    *,
    npartitions: int | None = ...,
    partition_size: int | None = ...,
    sidecar: bool = ...,
) -> dask.bag.Bag: ...
def strip(
    paths_or_bag: Iterable[_Path | tuple[_Path, _Path]] | dask.bag.Bag,
    out_dir: _Path | None = ...,
    *,
    in_place: bool = ...,
    root: _Path | None = ...,
    only: str | Iterable[str] | None = ...,
    dry_run: bool = ...,
    keep_time: bool = ...,
    npartitions: int | None = ...,
    partition_size: int | None = ...,
) -> dask.bag.Bag: ...
def walk(paths: Iterable[_Path]) -> list[str]: ...
def catalog(
    paths: Iterable[_Path],
    out: str | os.PathLike[str],
    *,
    progress: Callable[[int, int], None] | None = ...,
    walk_on_workers: bool = ...,
) -> dict[str, Any]: ...
def read_rows(out: str | os.PathLike[str]) -> list[dict[str, Any]]: ...
def read_catalog(out: str | os.PathLike[str]) -> Any: ...
def main(argv: list[str] | None = ...) -> int: ...

CATALOG_VERSION: int
__all__: list[str]
