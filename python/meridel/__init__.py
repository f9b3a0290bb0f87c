"""Meridel for Python: the metadata policy for photos and movies.

High level, mirroring the ``meridel`` commands::

    import meridel
    report = meridel.info("photo.jpg")          # the tool's `info --json` dict
    meridel.strip("photo.jpg", out="clean.jpg") # privacy removal into a new file

Lower level, for integrators: :class:`Policy` over the :class:`Metadata` of an opened
:class:`File` (``meridel.open(path)``), with operations by name or number and records as
:class:`Record` (bytes plus decoded fields). Batches over a Dask cluster: :mod:`meridel.dask`; a stay-open `meridel serve`
process: :class:`Service`.

Every error is a :class:`Error`: :class:`FileError` (also an ``OSError``) for files that cannot
be read or written, :class:`ArgumentError` (also a ``ValueError``) for bad arguments,
:class:`PolicyError` when the library refuses an edit. The library runs without the GIL, so
threads work in parallel.
"""

from ._errors import ArgumentError, Error, FileError, PolicyError
from ._meridel import (
    File,
    Metadata,
    Policy,
    Record,
    check_format,
    copy_metadata,
    failed_report,
    info,
    living_objects,
    open,
    open_bytes,
    operation_code,
    operation_name,
    operations,
    reconcile,
    result_name,
    set,
    strip,
)
from .service import Service

__all__ = [
    "ArgumentError",
    "Error",
    "File",
    "FileError",
    "Metadata",
    "Policy",
    "PolicyError",
    "Record",
    "Service",
    "check_format",
    "copy_metadata",
    "failed_report",
    "info",
    "living_objects",
    "open",
    "open_bytes",
    "operation_code",
    "operation_name",
    "operations",
    "reconcile",
    "result_name",
    "set",
    "strip",
]
