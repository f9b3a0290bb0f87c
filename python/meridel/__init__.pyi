"""Type stubs of the meridel module (the extension _meridel re-exported, and the exceptions)."""

import datetime
import os
from collections.abc import Iterable, Sequence
from concurrent.futures import Future
from types import TracebackType
from typing import Any, Literal, TypedDict

_Path = str | bytes | os.PathLike[str] | os.PathLike[bytes]
_Op = int | str
_Out = _Path | None

# ---- exceptions ---------------------------------------------------------------------------

class Error(Exception):
    filename: str | None
    reason: str
    error_code: str
    def __init__(self, reason: str, filename: str | None = ...) -> None: ...

class FileError(Error, OSError):
    def __init__(
        self, errno: int | None, reason: str, filename: str | None = ..., *, error_code: str = ...
    ) -> None: ...

class ArgumentError(Error, ValueError): ...

class PolicyError(Error):
    code: int
    def __init__(self, reason: str, filename: str | None = ..., code: int = ...) -> None: ...

# ---- reports ------------------------------------------------------------------------------

class Gps(TypedDict):
    latitude: float
    longitude: float
    altitude: float | None
    time_utc: str | None
    direction: float | None

class Size(TypedDict):
    width: int
    height: int

class Region(TypedDict):
    name: str | None
    type: str
    x: float
    y: float
    w: float
    h: float

class Exposure(TypedDict):
    time: float | None
    f_number: float | None
    iso: int | None
    focal_length: float | None
    bias: float | None
    flash: int | None

class InfoReport(TypedDict):
    file: str
    ok: bool
    error: str | None
    error_code: str | None
    format: str | None
    format_name: str | None
    gps: Gps | None
    capture_time: str | None
    orientation: int | None
    rotation: int | None
    width: int | None
    height: int | None
    thumbnail: Size | None
    rating: float | None
    keywords: list[str]
    description: str | None
    regions: list[Region]
    make: str | None
    model: str | None
    serial: str | None
    owner: str | None
    exposure: Exposure | None
    records: dict[str, dict[str, Any]]

class EditReport(TypedDict):
    file: str
    ok: bool
    error: str | None
    error_code: str | None
    changes: list[str]
    written: bool
    output: str | None
    dry_run: bool

class FormatCheck(TypedDict):
    file: str
    ok: bool
    error: str | None
    error_code: str | None
    format: str
    result: str

class Operation(TypedDict):
    code: int
    name: str
    library_name: str
    description: str
    query: bool

class LivingObjects(TypedDict):
    library: int
    host: int

# ---- the commands -------------------------------------------------------------------------

def info(
    path: _Path, *, sidecar: bool = ..., tz: str | None = ..., movie_times: str = ...
) -> InfoReport: ...
def failed_report(path: _Path, error: str, error_code: str = ...) -> InfoReport: ...
def check_format(path: _Path) -> FormatCheck: ...
def set(
    path: _Path,
    out: _Out = ...,
    *,
    in_place: bool = ...,
    gps: tuple[float, float] | tuple[float, float, float | None] | None = ...,
    capture_time: datetime.datetime | str | None = ...,
    rating: float | None = ...,
    description: str | None = ...,
    keywords: Iterable[str] | None = ...,
    orientation: int | None = ...,
    dry_run: bool = ...,
    keep_time: bool = ...,
) -> EditReport: ...
def strip(
    path: _Path,
    out: _Out = ...,
    *,
    in_place: bool = ...,
    only: str | Iterable[Literal["location", "identity", "description", "thumbnail"]] | None = ...,
    dry_run: bool = ...,
    keep_time: bool = ...,
) -> EditReport: ...
def copy_metadata(
    source: _Path,
    dest: _Path,
    out: _Out = ...,
    *,
    in_place: bool = ...,
    dry_run: bool = ...,
    keep_time: bool = ...,
) -> EditReport: ...
def reconcile(
    path: _Path,
    out: _Out = ...,
    *,
    in_place: bool = ...,
    flags: int = ...,
    dry_run: bool = ...,
    keep_time: bool = ...,
) -> EditReport: ...

# ---- operations ---------------------------------------------------------------------------

def operations() -> list[Operation]: ...
def operation_name(op: _Op) -> str: ...
def operation_code(op: _Op) -> int: ...
def result_name(code: int) -> str: ...
def living_objects() -> LivingObjects: ...

# ---- the lower level ----------------------------------------------------------------------

_Value = int | float | str | bytes | tuple[int, int] | list[Any] | None

class Metadata:
    def __init__(self, format: int, sub_key: int = ...) -> None: ...
    @staticmethod
    def from_fixture(text: str) -> Metadata: ...
    @staticmethod
    def load_fixture(path: _Path) -> Metadata: ...
    @property
    def format(self) -> int: ...
    @property
    def sub_key(self) -> int: ...
    @property
    def name(self) -> str: ...
    @property
    def packet(self) -> bytes | None: ...
    def properties(self) -> dict[str, _Value]: ...
    def get(self, path: str) -> _Value: ...
    def __contains__(self, path: str) -> bool: ...
    def set(self, path: str, value: Any, type: str) -> None: ...
    def remove(self, path: str) -> bool: ...
    def to_fixture(self) -> str: ...

class File:
    @property
    def name(self) -> str: ...
    @property
    def format(self) -> int: ...
    @property
    def format_name(self) -> str: ...
    @property
    def metadata(self) -> Metadata: ...
    @property
    def changed(self) -> bool: ...
    @property
    def write_refusal(self) -> str | None: ...
    @property
    def closed(self) -> bool: ...
    def changes(self) -> list[str]: ...
    def save(self, out: _Out = ..., *, in_place: bool = ..., keep_time: bool = ...) -> str: ...
    def render(self) -> bytes: ...
    def close(self) -> None: ...
    def __enter__(self) -> File: ...
    def __exit__(
        self,
        exc_type: type[BaseException] | None,
        exc: BaseException | None,
        tb: TracebackType | None,
    ) -> None: ...

def open(path: _Path, *, sidecar: bool = ...) -> File: ...
def open_bytes(data: bytes, name: str) -> File: ...

class Record:
    def __init__(self, data: bytes, op: _Op | None = ...) -> None: ...
    @property
    def operation(self) -> int | None: ...
    @property
    def name(self) -> str | None: ...
    @property
    def result(self) -> int: ...
    @property
    def ok(self) -> bool: ...
    @property
    def valid(self) -> bool: ...
    @property
    def data(self) -> bytes: ...
    @property
    def fields(self) -> dict[str, Any]: ...
    def __bytes__(self) -> bytes: ...
    def __len__(self) -> int: ...

class Policy:
    def __init__(self) -> None: ...
    def encode(self, op: _Op, metadata: Metadata) -> Record: ...
    def decode(
        self, op: _Op, metadata: Metadata, record: Record | bytes | bytearray, *, check: bool = ...
    ) -> int: ...
    def remove(self, op: _Op, metadata: Metadata, *, check: bool = ...) -> int: ...
    def check_format(self, metadata: Metadata) -> int: ...
    def migrate(self, source: Metadata, destination: Metadata, *, check: bool = ...) -> int: ...
    def reconcile(self, metadata: Metadata, flags: int = ..., *, check: bool = ...) -> int: ...

class Service:
    def __init__(
        self,
        jobs: int | None = ...,
        *,
        ordered: bool = ...,
        timeout: float | None = ...,
        max_memory: str | int | None = ...,
        tool: str | os.PathLike[str] | None = ...,
    ) -> None: ...
    def submit(self, cmd: str, path: str | os.PathLike[str], **options: Any) -> Future[dict[str, Any]]: ...
    def request(self, cmd: str, path: str | os.PathLike[str], **options: Any) -> dict[str, Any]: ...
    def close(self) -> int: ...
    @property
    def pid(self) -> int: ...
    def __enter__(self) -> Service: ...
    def __exit__(self, *exc: object) -> None: ...

__all__: Sequence[str]
