"""The exceptions of the meridel module.

Every exception the module raises is a :class:`Error`; each carries the file it is about
(``filename``, ``None`` when the problem has no file), why (``reason``) and what kind of
failure it is (``error_code``, the tool's JSON ``error_code``: "not_found", "permission",
"no_space", "unsupported_format", "damaged", "would_lose_data", "changed_while_open",
"exists", "locked", "io", "failed" for a FileError; "invalid_argument" for an ArgumentError;
"policy_refused" for a PolicyError)::

    Error                      base of everything below
    ├── FileError(Error, OSError)
    │       the file cannot be read or written: missing, unreadable, not a photo or movie,
    │       damaged, a format that cannot be written, an output that cannot be created.
    │       ``errno`` is set where the system gave one (ENOENT, EACCES, EISDIR), else None.
    ├── ArgumentError(Error, ValueError)
    │       a bad argument: an unknown operation, a value out of range, ``out`` and
    │       ``in_place`` both given or neither, a wrong type of record.
    └── PolicyError(Error)
            the library refused an edit (``code`` holds its result code).

So ``except OSError`` catches file problems and ``except ValueError`` bad arguments, as for the
standard library's own file functions.
"""

from __future__ import annotations


class Error(Exception):
    """Base of every exception of the meridel module."""

    filename: str | None
    reason: str
    error_code: str = "failed"

    def __init__(self, reason: str, filename: str | None = None) -> None:
        super().__init__(reason, filename)
        self.reason = reason
        self.filename = filename

    def __str__(self) -> str:
        return f"{self.filename}: {self.reason}" if self.filename else self.reason

    def __reduce__(self):
        return (type(self), (self.reason, self.filename))


class FileError(Error, OSError):
    """A file cannot be read or written (an OSError)."""

    def __init__(
        self,
        errno: int | None,
        reason: str,
        filename: str | None = None,
        *,
        error_code: str = "failed",
    ) -> None:
        OSError.__init__(self, errno, reason, filename)
        self.reason = reason
        self.error_code = error_code

    def __str__(self) -> str:
        return f"{self.filename}: {self.reason}" if self.filename else self.reason

    def __reduce__(self):
        return (type(self), (self.errno, self.reason, self.filename), {"error_code": self.error_code})


class ArgumentError(Error, ValueError):
    """A bad argument (a ValueError)."""

    error_code = "invalid_argument"


class PolicyError(Error):
    """The library returned a failure for an edit; ``code`` is its result code."""

    code: int
    error_code = "policy_refused"

    def __init__(self, reason: str, filename: str | None = None, code: int = 0) -> None:
        super().__init__(reason, filename)
        self.code = code

    def __reduce__(self):
        return (type(self), (self.reason, self.filename, self.code))


# Shown as meridel.FileError and so on, where users meet them.
for _cls in (Error, FileError, ArgumentError, PolicyError):
    _cls.__module__ = "meridel"
del _cls
