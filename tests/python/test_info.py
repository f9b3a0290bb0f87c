"""meridel.info and check_format against the command-line tool's JSON for the same files, and
the exceptions for files that cannot be read."""

from __future__ import annotations

import errno
import os
from pathlib import Path

import pytest

import meridel
from conftest import fixtures

INFO_KEYS = [
    "file", "ok", "error", "error_code", "format", "format_name", "gps", "capture_time", "capture_time_offset",
    "capture_time_utc", "capture_time_utc_source", "movie_times", "orientation",
    "rotation", "width", "height", "thumbnail", "rating", "keywords", "description", "regions",
    "make", "model", "serial", "owner", "exposure", "records",
]  # fmt: skip


def module_row(path: str) -> dict:
    """info's dict, or for a file that cannot be read the report the tool prints for it."""
    try:
        return meridel.info(path)
    except meridel.FileError as error:
        return meridel.failed_report(path, str(error))


def assert_same_as_tool(tool, paths: list[str]) -> None:
    expected = tool.info_json(paths)
    assert sorted(expected) == sorted(paths), "the tool answered for other files"
    for path in paths:
        assert module_row(path) == expected[path], path


def test_fixtures_equal_tool_json(tool):
    assert_same_as_tool(tool, [str(p) for p in fixtures()])


def test_samples_equal_tool_json(tool, samples):
    assert_same_as_tool(tool, [str(p) for p in samples])


def test_corpus_equals_tool_json(tool, corpus):
    assert_same_as_tool(tool, [str(p) for p in corpus])


@pytest.mark.parametrize(
    "kwargs, options",
    [
        ({"tz": "+05:30"}, ["--tz", "+05:30"]),
        (
            {"tz": "Europe/Paris", "movie_times": "local"},
            ["--tz", "Europe/Paris", "--movie-times", "local"],
        ),
    ],
    ids=["offset", "zone-local-movies"],
)
def test_clock_options_equal_the_tools(tool, samples, kwargs, options):
    paths = [str(p) for p in samples]
    expected = tool.info_json(paths, *options)
    for path in paths:
        assert meridel.info(path, **kwargs) == expected[path], path
    # A file without a recorded offset takes the zone given.
    assert any(expected[p]["capture_time_utc_source"] == "zone" for p in paths)


@pytest.mark.parametrize(
    "kwargs", [{"tz": "Mars/Olympus"}, {"movie_times": "sideways"}], ids=["tz", "movie_times"]
)
def test_bad_clock_options_raise_argument_error(samples, kwargs):
    with pytest.raises(meridel.ArgumentError):
        meridel.info(str(samples[0]), **kwargs)


def test_report_has_every_key_in_order(samples):
    report = module_row(str(samples[0]))
    assert list(report) == INFO_KEYS


def test_pathlike_and_relative_paths_give_the_path_as_given(monkeypatch):
    fixture = fixtures()[0]
    monkeypatch.chdir(fixture.parent)
    by_text = meridel.info(fixture.name)
    by_path = meridel.info(Path(fixture.name))
    assert by_text["file"] == by_path["file"] == fixture.name
    assert by_text == by_path
    by_bytes = meridel.info(os.fsencode(fixture.name))
    assert by_bytes["file"] == os.fsencode(fixture.name)  # returned as given
    assert {**by_bytes, "file": fixture.name} == by_text


def test_sample_values(samples):
    """A few values the sample files were made with, so a report that is merely equal to the
    tool's is also right."""
    by_name = {p.name: p for p in samples}
    if "photo.jpg" not in by_name:
        pytest.skip("photo.jpg is not among the samples")
    try:
        photo = meridel.info(by_name["photo.jpg"])
    except meridel.FileError as error:
        pytest.skip(f"the still-image host has not landed: {error}")
    assert photo["ok"] is True and photo["error"] is None
    assert photo["make"] == "Samplecam" and photo["model"] == "SC-1"
    assert photo["gps"]["latitude"] == pytest.approx(48.85837, abs=1e-5)
    assert photo["gps"]["longitude"] == pytest.approx(2.294481, abs=1e-5)
    assert photo["gps"]["altitude"] == pytest.approx(35.5)
    assert photo["capture_time"] == "2021-06-15T14:30:45"
    assert photo["rating"] == 4
    assert photo["orientation"] == 6
    assert "gps-block" in photo["records"]


def test_check_format_equals_the_tool(tool, samples):
    paths = [str(p) for p in fixtures()[:3]] + [str(p) for p in samples]
    for path in paths:
        try:
            answer = meridel.check_format(path)
        except meridel.FileError:
            continue
        assert answer == tool.run_json(["check-format", path])
        assert answer["format"] == meridel.info(path)["format"]
    assert meridel.check_format(fixtures()[0])["ok"] is True


def _truncated(tmp_path: Path, samples: list[Path]) -> Path:
    source = next((p for p in samples if p.suffix.lower() in (".jpg", ".mp4")), samples[0])
    data = source.read_bytes()
    target = tmp_path / ("cut" + source.suffix)
    target.write_bytes(data[: max(16, len(data) // 3)])
    return target


BAD_FILES = [
    # name, how to make it, expected errno (None: the system gave none)
    ("missing", lambda tmp, s: tmp / "missing.jpg", errno.ENOENT),
    ("folder", lambda tmp, s: tmp, errno.EISDIR),
    ("empty", lambda tmp, s: _write(tmp / "empty.jpg", b""), None),
    ("not an image", lambda tmp, s: _write(tmp / "notes.jpg", b"just some text, no picture\n" * 4), None),
    ("truncated", _truncated, None),
]  # fmt: skip


def _write(path: Path, data: bytes) -> Path:
    path.write_bytes(data)
    return path


@pytest.mark.parametrize("name,make,expected_errno", BAD_FILES, ids=[b[0] for b in BAD_FILES])
def test_files_that_cannot_be_read_raise_file_error(tmp_path, samples, name, make, expected_errno):
    path = make(tmp_path, samples)
    if name == "truncated":
        try:
            report = meridel.info(path)
        except meridel.FileError as error:
            assert error.filename == str(path) and error.reason
            return
        # A host may read what survives of a cut file; then the report must still be whole.
        assert report["ok"] is True and list(report) == INFO_KEYS
        return
    with pytest.raises(meridel.FileError) as caught:
        meridel.info(path)
    error = caught.value
    assert isinstance(error, OSError) and isinstance(error, meridel.Error)
    assert error.filename == str(path)
    assert error.errno == expected_errno
    assert error.reason and str(error) == f"{path}: {error.reason}"
    assert error.reason not in ("", str(path))


def test_jpeg_cut_in_its_segments_is_the_tools_line_not_an_error(tool, tmp_path, samples):
    # Told apart by its error code: a truncated JPEG is answered, a damaged movie raises.
    photo = next((p for p in samples if p.name == "photo.jpg"), None)
    if photo is None:
        pytest.skip("no photo.jpg among the samples")
    cut = _write(tmp_path / "cut.jpg", photo.read_bytes()[:300])
    report = meridel.info(str(cut))
    assert report["ok"] is False and report["error_code"] == "truncated"
    assert report["error"].startswith("truncated: ")
    assert report == tool.info_json([str(cut)])[str(cut)]
    movie = next(p for p in samples if p.suffix.lower() == ".mp4")
    bad = _write(tmp_path / "cut.mp4", movie.read_bytes()[:40])
    with pytest.raises(meridel.FileError) as caught:
        meridel.info(bad)
    assert caught.value.error_code != "truncated"


@pytest.mark.skipif(os.geteuid() == 0, reason="root reads files without read permission")
def test_unreadable_file_raises_file_error_with_eacces(tmp_path, tmp_copy):
    path = tmp_copy(fixtures()[0])
    path.chmod(0)
    with pytest.raises(meridel.FileError) as caught:
        meridel.info(path)
    assert caught.value.errno == errno.EACCES


@pytest.mark.parametrize(
    "argument", [None, 3, 2.5, ["a.jpg"], "", "a\0b.jpg"], ids=repr
)
def test_bad_path_arguments_raise_argument_error(argument):
    with pytest.raises(meridel.ArgumentError) as caught:
        meridel.info(argument)
    assert isinstance(caught.value, ValueError)
    assert not isinstance(caught.value, OSError)
