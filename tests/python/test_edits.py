"""The writing functions: values read back after set, nothing private left after strip, the
original untouched with out=, argument checks before any file is opened, and failures that
leave every file as it was and no temporary file behind."""

from __future__ import annotations

import datetime
import errno
import hashlib
import os
import pickle
from pathlib import Path

import pytest

import meridel
from conftest import EXAMPLES_DIR, SAMPLES_DIR

GPS_FIXTURE = EXAMPLES_DIR / "location-jpeg-exif-gps.json"


def digest(path: Path) -> str:
    return hashlib.sha256(path.read_bytes()).hexdigest()


def writable_subjects() -> list[Path]:
    """A fixture always; the sample photo and movie once their hosts read them."""
    subjects = [GPS_FIXTURE]
    for name in ("photo.jpg", "movie.mp4"):
        path = SAMPLES_DIR / name
        if path.exists():
            try:
                with meridel.open(path) as file:
                    if file.write_refusal is None:
                        subjects.append(path)
            except meridel.FileError:
                pass
    return subjects


@pytest.fixture(params=writable_subjects(), ids=lambda p: p.name)
def subject(request, tmp_copy):
    return tmp_copy(request.param)


# What set writes, and how info reads it back. Movies hold no capture time, keywords or
# description the policy can write; they take the rest.
STILL_VALUES = dict(
    gps=(-33.8568, 151.2153, -12.5),
    capture_time=datetime.datetime(2022, 3, 4, 5, 6, 7),
    keywords=["harbour", "opera"],
    description="a test",
    rating=2,
)
MOVIE_VALUES = dict(gps=(-33.8568, 151.2153, -12.5), rating=2)
# A fixture holds no XMP packet, where a JPEG's rating lives.
FIXTURE_VALUES = {k: v for k, v in STILL_VALUES.items() if k != "rating"}


def is_movie(path: Path) -> bool:
    return path.suffix.lower() in (".mp4", ".mov", ".3gp")


def values_for(path: Path) -> dict:
    if path.suffix == ".json":
        return FIXTURE_VALUES
    return MOVIE_VALUES if is_movie(path) else STILL_VALUES


def assert_read_back(report: dict, values: dict, movie: bool) -> None:
    if "gps" in values:
        latitude, longitude, altitude = values["gps"]
        degrees = 1e-4 if movie else 1e-6  # movie positions are fixed-point or short texts
        assert report["gps"]["latitude"] == pytest.approx(latitude, abs=degrees)
        assert report["gps"]["longitude"] == pytest.approx(longitude, abs=degrees)
        assert report["gps"]["altitude"] == pytest.approx(altitude, abs=1e-3)
    if "capture_time" in values:
        assert report["capture_time"] == values["capture_time"].isoformat()
    if "keywords" in values:
        assert report["keywords"] == values["keywords"]
    if "description" in values:
        assert report["description"] == values["description"]
    if "rating" in values:
        assert report["rating"] == values["rating"]


def test_set_writes_values_that_info_reads_back(subject, tmp_path):
    before = digest(subject)
    out = tmp_path / ("out" + subject.suffix)
    values = values_for(subject)
    result = meridel.set(subject, out=out, **values)
    assert result["ok"] is True and result["written"] is True and result["changes"]
    assert result["output"] == str(out) and result["dry_run"] is False
    assert digest(subject) == before, "the original changed although out= was given"
    assert_read_back(meridel.info(out), values, is_movie(subject))


def test_set_equals_the_tool(tool, subject, tmp_path):
    """The same edit through the tool and the module: the same JSON line, the same bytes."""
    values = values_for(subject)
    by_tool, by_module = tmp_path / ("tool" + subject.suffix), tmp_path / ("module" + subject.suffix)
    arguments = ["--gps", ",".join(map(str, values["gps"]))]
    if "rating" in values:
        arguments += ["--rating", str(values["rating"])]
    if "keywords" in values:
        arguments += ["--keywords", ",".join(values["keywords"]), "--description", values["description"],
                      "--capture-time", values["capture_time"].isoformat()]
    line = tool.run_json(["set", str(subject), *arguments, "-o", str(by_tool)])
    mine = meridel.set(subject, out=by_module, **values)
    assert {**mine, "output": None} == {**line, "output": None}
    assert by_module.read_bytes() == by_tool.read_bytes()


def test_unwritable_value_for_the_format_raises_policy_error(tmp_copy, samples, tmp_path):
    movie = next((p for p in samples if p.name == "movie.mp4"), None)
    if movie is None or movie not in writable_subjects():
        pytest.skip("the movie host has not landed")
    path = tmp_copy(movie)
    with pytest.raises(meridel.PolicyError) as caught:
        meridel.set(path, out=tmp_path / "x.mp4", capture_time="2022-03-04T05:06:07")
    assert caught.value.filename == str(path) and "capture" in caught.value.reason
    assert sorted(p.name for p in tmp_path.iterdir()) == [path.name]


def test_set_in_place_and_dry_run(subject):
    before = digest(subject)
    value = {"rating": 1} if is_movie(subject) else {"description": "changed"}
    listed = meridel.set(subject, dry_run=True, **value)
    assert listed["written"] is False and listed["changes"] and listed["dry_run"] is True
    assert digest(subject) == before
    done = meridel.set(subject, in_place=True, **value)
    assert done["written"] is True and done["output"] == str(subject)
    (key, expected), = value.items()
    assert meridel.info(subject)[key] == expected
    assert [p.name for p in subject.parent.iterdir()] == [subject.name], "a temporary was left"


def test_strip_leaves_no_position_or_identity(subject, tmp_path):
    out = tmp_path / ("clean" + subject.suffix)
    result = meridel.strip(subject, out=out)
    assert result["ok"] is True and result["written"] is True
    report = meridel.info(out)
    assert report["gps"] is None
    assert report["serial"] is None and report["owner"] is None
    assert "gps-block" not in report["records"]
    only = meridel.strip(subject, dry_run=True, only=["location"])
    assert only["changes"] and not only["written"]


def test_copy_metadata_into_a_destination(tmp_copy, tmp_path):
    source = EXAMPLES_DIR / "migrate-jpeg-source.json"
    destination = tmp_copy(EXAMPLES_DIR / "migrate-jpeg-destination.json")
    before = digest(destination)
    out = tmp_path / "migrated.json"
    result = meridel.copy_metadata(source, destination, out=out)
    assert result["ok"] and result["written"] and result["changes"]
    assert digest(destination) == before
    assert meridel.info(out)["records"] != meridel.info(destination)["records"]


def test_reconcile_runs_and_reports(tmp_copy):
    path = tmp_copy(EXAMPLES_DIR / "migrate-jpeg-destination.json")
    result = meridel.reconcile(path, dry_run=True, flags=0)
    assert result["ok"] is True and result["written"] is False


BAD_SET_ARGUMENTS = [
    ("no value", {}),
    ("latitude", {"gps": (91, 0)}),
    ("longitude", {"gps": (0, -181)}),
    ("gps shape", {"gps": (1,)}),
    ("gps text", {"gps": "1,2"}),
    ("gps nan", {"gps": (float("nan"), 0)}),
    ("rating high", {"rating": 6}),
    ("rating bool", {"rating": True}),
    ("orientation", {"orientation": 9}),
    ("orientation float", {"orientation": 1.0}),
    ("capture time text", {"capture_time": "2020-02-30T10:00:00"}),
    ("capture time zone", {"capture_time": "2020-02-03T10:00:00+02:00"}),
    ("capture time type", {"capture_time": 1234567890}),
    ("keywords text", {"keywords": "one,two"}),
    ("keyword type", {"keywords": ["one", 2]}),
    ("description NUL", {"description": "a\0b"}),
]


@pytest.mark.parametrize("name,arguments", BAD_SET_ARGUMENTS, ids=[b[0] for b in BAD_SET_ARGUMENTS])
def test_bad_set_arguments_raise_argument_error_before_opening(tmp_path, name, arguments):
    missing = tmp_path / "missing.jpg"  # never opened: arguments are checked first
    with pytest.raises(meridel.ArgumentError) as caught:
        meridel.set(missing, out=tmp_path / "out.jpg", **arguments)
    assert isinstance(caught.value, ValueError)
    assert list(tmp_path.iterdir()) == []


@pytest.mark.parametrize(
    "call",
    [
        lambda p, t: meridel.strip(p),  # neither out nor in_place
        lambda p, t: meridel.strip(p, out=t / "x.json", in_place=True),
        lambda p, t: meridel.strip(p, out=p),  # out is the original
        lambda p, t: meridel.strip(p, out=t / "x.json", only="location,weather"),
        lambda p, t: meridel.strip(p, out=t / "x.json", only=[]),
        lambda p, t: meridel.copy_metadata(p, p, out=None),
        lambda p, t: meridel.reconcile(p, out=3),
    ],
    ids=["no target", "both targets", "out is original", "unknown category", "no category",
         "copy no target", "out type"],
)
def test_bad_write_arguments_raise_argument_error(tmp_copy, tmp_path, call):
    path = tmp_copy(GPS_FIXTURE)
    before = digest(path)
    with pytest.raises(meridel.ArgumentError):
        call(path, tmp_path)
    assert digest(path) == before
    assert sorted(p.name for p in tmp_path.iterdir()) == [path.name]


def test_failed_writes_raise_file_error_and_leave_everything(tmp_copy, tmp_path):
    path = tmp_copy(GPS_FIXTURE)
    before = digest(path)
    with pytest.raises(meridel.FileError) as caught:
        meridel.set(path, out=tmp_path / "no" / "such" / "folder" / "x.json", rating=3)
    assert caught.value.filename
    with pytest.raises(meridel.FileError) as caught:
        meridel.strip(tmp_path / "missing.json", out=tmp_path / "x.json")
    assert caught.value.filename == str(tmp_path / "missing.json")
    assert digest(path) == before
    assert sorted(p.name for p in tmp_path.iterdir()) == [path.name]


BAD_MOVIE = b"\0\0\0\x14ftypisom\0\0\x02\0isom\0\0\0\x02moov"


def _hard_linked(tmp_path, photo):
    os.link(photo, tmp_path / "link.jpg")
    return {"in_place": True}


ERROR_CASES = [
    # name, how to make the input (returns the write arguments), error_code, errno
    ("missing", lambda tmp, photo: (tmp / "missing.jpg", {"out": tmp / "o.jpg"}), "not_found", errno.ENOENT),
    ("not an image", lambda tmp, photo: (_write(tmp / "notes.jpg", b"some text\n"), {"out": tmp / "o.jpg"}),
     "unsupported_format", None),
    ("damaged", lambda tmp, photo: (_write(tmp / "bad.mp4", BAD_MOVIE), {"out": tmp / "o.mp4"}), "damaged", None),
    ("hard links in place", lambda tmp, photo: (photo, _hard_linked(tmp, photo)), "would_lose_data", None),
    ("write-protected in place", lambda tmp, photo: (_protect(photo), {"in_place": True}), "permission",
     errno.EACCES),
    ("no output folder", lambda tmp, photo: (photo, {"out": tmp / "no" / "o.jpg"}), "not_found", errno.ENOENT),
]  # fmt: skip


def _write(path: Path, data: bytes) -> Path:
    path.write_bytes(data)
    return path


def _protect(path: Path) -> Path:
    path.chmod(0o444)
    return path


@pytest.mark.parametrize("name,make,code,expected_errno", ERROR_CASES, ids=[c[0] for c in ERROR_CASES])
def test_each_kind_of_file_failure_has_its_error_code(tmp_copy, tmp_path, name, make, code, expected_errno):
    photo = tmp_copy(SAMPLES_DIR / "photo.jpg")
    path, where = make(tmp_path, photo)
    before = {p.name: digest(p) for p in tmp_path.iterdir() if p.is_file()}
    with pytest.raises(meridel.FileError) as caught:
        meridel.strip(path, **where)
    error = caught.value
    assert error.error_code == code, error
    assert error.errno == expected_errno
    assert isinstance(error, OSError)
    assert {p.name: digest(p) for p in tmp_path.iterdir() if p.is_file()} == before


def test_a_full_disk_and_a_file_changed_behind_the_editor(tmp_copy, tmp_path, monkeypatch):
    photo = tmp_copy(SAMPLES_DIR / "photo.jpg")
    monkeypatch.setenv("MERIDEL_FAULT_WRITE_AFTER", "100")
    with pytest.raises(meridel.FileError) as caught:
        meridel.strip(photo, out=tmp_path / "o.jpg")
    assert (caught.value.error_code, caught.value.errno) == ("no_space", errno.ENOSPC)
    assert caught.value.filename == str(photo)
    monkeypatch.delenv("MERIDEL_FAULT_WRITE_AFTER")
    with meridel.open(photo) as file:
        assert file.metadata.remove("/com")
        with open(photo, "ab") as other:
            other.write(b"another program's bytes")
        with pytest.raises(meridel.FileError) as caught:
            file.save(out=tmp_path / "o.jpg")
    assert caught.value.error_code == "changed_while_open"
    assert caught.value.filename == str(photo)
    assert not (tmp_path / "o.jpg").exists()


def test_argument_and_policy_errors_have_their_codes(tmp_copy, tmp_path):
    with pytest.raises(meridel.ArgumentError) as caught:
        meridel.strip(tmp_copy(GPS_FIXTURE))
    assert caught.value.error_code == "invalid_argument"
    assert meridel.PolicyError("refused").error_code == "policy_refused"
    error = meridel.FileError(2, "gone", "x.jpg", error_code="not_found")
    again = pickle.loads(pickle.dumps(error))
    assert (type(again), again.errno, again.filename, again.error_code) == (meridel.FileError, 2, "x.jpg", "not_found")


def test_a_simulated_full_disk_leaves_the_original_and_no_temporary(tmp_copy, tmp_path, monkeypatch):
    path = tmp_copy(GPS_FIXTURE)
    before = digest(path)
    monkeypatch.setenv("MERIDEL_FAULT_WRITE_AFTER", "16")
    with pytest.raises(meridel.FileError):
        meridel.set(path, in_place=True, description="never written")
    assert digest(path) == before
    assert [p.name for p in tmp_path.iterdir()] == [path.name]


def test_unreadable_output_folder(tmp_copy, tmp_path):
    if os.geteuid() == 0:
        pytest.skip("root writes into folders without write permission")
    path = tmp_copy(GPS_FIXTURE)
    locked = tmp_path / "locked"
    locked.mkdir()
    locked.chmod(0o500)
    try:
        with pytest.raises(meridel.FileError):
            meridel.set(path, out=locked / "x.json", rating=2)
        assert list(locked.iterdir()) == []
    finally:
        locked.chmod(0o700)


def test_two_threads_editing_one_file_in_place_lose_nothing(tmp_copy, samples):
    """Each round ends with both edits in the file, or one refused with a FileError naming it."""
    photo = next((p for p in samples if p.name == "photo.jpg"), None)
    if photo is None:
        pytest.skip("no sample photo")
    import threading

    for round_ in range(20):
        path = tmp_copy(photo)
        barrier = threading.Barrier(2)
        outcome: dict[str, object] = {}

        def edit(key: str, **values) -> None:
            barrier.wait()
            try:
                outcome[key] = meridel.set(path, in_place=True, **values)["written"]
            except meridel.FileError as error:
                outcome[key] = error

        rating, keywords = round_ % 3 + 1, [f"round{round_}"]  # the photo holds 4
        threads = [threading.Thread(target=edit, args=("rating",), kwargs={"rating": rating}),
                   threading.Thread(target=edit, args=("keywords",), kwargs={"keywords": keywords})]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        report = meridel.info(path)
        for key, expected in (("rating", rating), ("keywords", keywords)):
            if isinstance(outcome[key], meridel.FileError):
                assert outcome[key].filename == str(path)
            else:
                assert outcome[key] is True and report[key] == expected, (round_, key, report[key])
        assert sorted(p.name for p in path.parent.iterdir()) == [path.name]


def test_bytes_paths_and_names_that_are_not_utf8_round_trip(tmp_path, samples):
    photo = next((p for p in samples if p.name == "photo.jpg"), None)
    if photo is None:
        pytest.skip("no sample photo")
    raw = os.path.join(os.fsencode(tmp_path), b"caf\xe9 \xff.jpg")
    with open(raw, "wb") as out:
        out.write(photo.read_bytes())

    done = meridel.set(raw, in_place=True, rating=1)
    assert done["file"] == raw and done["output"] == raw and done["written"] is True
    report = meridel.info(raw)
    assert report["file"] == raw and report["rating"] == 1
    with meridel.open(raw) as file:
        assert file.name == raw
    copy = os.path.join(os.fsencode(tmp_path), b"copy \xfe.jpg")
    assert meridel.strip(raw, out=copy)["output"] == copy and os.path.exists(copy)

    # The same file by its str name, as os.listdir gives it: escaped, and given back so.
    name = str(tmp_path / os.fsdecode(b"caf\xe9 \xff.jpg"))
    assert meridel.info(name)["file"] == name
    with pytest.raises(meridel.FileError) as missing:
        meridel.info(os.path.join(os.fsencode(tmp_path), b"gone \xe9.jpg"))
    assert os.fsencode(missing.value.filename).endswith(b"gone \xe9.jpg")
