"""Shared fixtures of the Python tests: where the files and the tool are, the tool's JSON for a
set of files (one process for all of them), and the leak check after every test."""

from __future__ import annotations

import gc
import json
import os
import shutil
import subprocess
from pathlib import Path

import pytest

import meridel

SOURCE_DIR = Path(__file__).resolve().parents[2]
EXAMPLES_DIR = Path(os.environ.get("MERIDEL_EXAMPLES_DIR", SOURCE_DIR / "examples"))
CORPUS_DIR = Path(os.environ.get("MERIDEL_CORPUS_DIR", SOURCE_DIR.parent / "shared" / "corpus"))
SAMPLES_DIR = EXAMPLES_DIR / "files"


def _tool_path() -> Path | None:
    given = os.environ.get("MERIDEL_TOOL")
    if given:
        return Path(given)
    for preset in ("default", "release"):
        candidate = SOURCE_DIR / "build" / preset / "tools" / "meridel"
        if candidate.exists():
            return candidate
    return None


def media_files(folder: Path) -> list[Path]:
    """The photos and movies of a folder (not its notes and listings)."""
    if not folder.is_dir():
        return []
    skip = {".md", ".tsv", ".txt", ".json", ".sh"}
    return sorted(p for p in folder.iterdir() if p.is_file() and p.suffix.lower() not in skip)


def fixtures() -> list[Path]:
    return sorted(EXAMPLES_DIR.glob("*.json"))


@pytest.fixture(scope="session")
def corpus() -> list[Path]:
    files = media_files(CORPUS_DIR)
    if not files:
        pytest.skip(f"the corpus is missing ({CORPUS_DIR}); the corpus tests need it")
    return files


@pytest.fixture(scope="session")
def samples() -> list[Path]:
    files = media_files(SAMPLES_DIR)
    if not files:
        pytest.skip(f"no sample files under {SAMPLES_DIR}")
    return files


class Tool:
    """The command-line tool, run once over many files."""

    def __init__(self, path: Path) -> None:
        self.path = path

    def run_json(self, arguments: list[str]) -> dict:
        """One command over one file: its JSON line."""
        proc = subprocess.run(
            [str(self.path), *arguments, "--json", "--quiet"], capture_output=True, text=True, timeout=60
        )
        lines = [json.loads(line) for line in proc.stdout.splitlines() if line.strip()]
        assert len(lines) == 1, (proc.returncode, proc.stdout, proc.stderr)
        return lines[0]

    def info_json(self, paths: list[Path | str], *options: str) -> dict[str, dict]:
        """The tool's `info --json` line for each path, keyed by the path as given."""
        proc = subprocess.run(
            [str(self.path), "info", "--json", "--quiet", "-j", "1", *options, *map(str, paths)],
            capture_output=True,
            text=True,
            timeout=120,
        )
        if proc.returncode not in (0, 1):
            pytest.fail(f"meridel info failed ({proc.returncode}): {proc.stderr[-2000:]}")
        lines = [json.loads(line) for line in proc.stdout.splitlines() if line.strip()]
        return {line["file"]: line for line in lines}


@pytest.fixture(scope="session")
def tool() -> Tool:
    path = _tool_path()
    if path is None or not path.exists():
        pytest.skip("the meridel tool is not built (set MERIDEL_TOOL)")
    probe = subprocess.run([str(path), "info", "--help"], capture_output=True, text=True)
    if probe.returncode != 0:
        pytest.skip(f"this build of the meridel tool has no `info` command ({path})")
    return Tool(path)


@pytest.fixture
def tmp_copy(tmp_path):
    """Copies a file into the test's folder (tests never write beside the originals)."""

    def copy(path: Path, name: str | None = None) -> Path:
        target = tmp_path / (name or path.name)
        shutil.copyfile(path, target)
        target.chmod(0o644)
        return target

    return copy


@pytest.fixture(autouse=True)
def no_leaked_objects(request):
    """Every test ends with no library or host object alive."""
    yield
    # Set up first, so torn down last: the other fixtures are finalised; drop pytest's own
    # references to their values before counting.
    request.node.funcargs.clear()
    gc.collect()
    assert meridel.living_objects() == {"library": 0, "host": 0}
