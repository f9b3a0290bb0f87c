"""The lower level: Policy over Metadata of fixtures and of opened files, operations by name or
number, records as bytes plus fields, and the objects' lifetimes."""

from __future__ import annotations

import pytest

import meridel
from conftest import EXAMPLES_DIR, fixtures

GPS_FIXTURE = EXAMPLES_DIR / "location-jpeg-exif-gps.json"


@pytest.fixture
def policy():
    return meridel.Policy()


def gps_paths(metadata: meridel.Metadata) -> dict:
    return {k: v for k, v in metadata.properties().items() if "/gps/" in k.lower()}


def test_operations_by_name_and_number_are_the_same(policy):
    metadata = meridel.Metadata.load_fixture(GPS_FIXTURE)
    entry = next(o for o in meridel.operations() if o["name"] == "gps-block")
    ways = [entry["code"], hex(entry["code"]), str(entry["code"]), "gps-block", entry["library_name"]]
    records = [policy.encode(op, metadata) for op in ways]
    assert all(r.ok and r.valid for r in records)
    assert len({r.data for r in records}) == 1
    assert {r.operation for r in records} == {entry["code"]}
    assert {r.name for r in records} == {"gps-block"}


def test_operations_list_names_every_operation_once():
    ops = meridel.operations()
    assert len({o["code"] for o in ops}) == len(ops)
    assert len({o["name"] for o in ops}) == len(ops)
    for o in ops:
        assert meridel.operation_code(o["name"]) == o["code"]
        assert meridel.operation_code(o["library_name"]) == o["code"]
        assert meridel.operation_name(o["code"]) == o["name"]
        assert o["query"] == (o["code"] >> 30 == 1)


@pytest.mark.parametrize("op", ["no-such-operation", -1, 2**32, 1.5, None, True, b"gps-block"], ids=repr)
def test_unknown_or_malformed_operations_raise_argument_error(policy, op):
    metadata = meridel.Metadata.load_fixture(GPS_FIXTURE)
    with pytest.raises(meridel.ArgumentError):
        policy.encode(op, metadata)


def test_record_fields_equal_info_records():
    """Record.fields decodes a record exactly as info() reports it under "records"."""
    policy = meridel.Policy()
    for fixture in fixtures():
        report = meridel.info(fixture)
        metadata = meridel.Metadata.load_fixture(fixture)
        for name, fields in report["records"].items():
            record = policy.encode(name, metadata)
            assert record.ok, (fixture.name, name)
            assert record.fields == fields, (fixture.name, name)


def test_remove_then_decode_restores_the_gps_block(policy):
    metadata = meridel.Metadata.load_fixture(GPS_FIXTURE)
    original = policy.encode("gps-block", metadata)
    assert original.ok and original.fields["latitude degrees"] == "35.6586750"
    before = gps_paths(metadata)
    assert before

    rc = policy.remove("gps-removal", metadata, check=True)
    assert rc < 0x80000000
    assert gps_paths(metadata) == {}
    assert not policy.encode("gps-block", metadata).valid

    policy.decode("gps-block", metadata, original.data, check=True)  # from plain bytes
    again = policy.encode("gps-block", metadata)
    assert again.data == original.data
    assert again.fields == original.fields


def test_record_from_bytes_and_failed_encodes(policy):
    metadata = meridel.Metadata.load_fixture(GPS_FIXTURE)
    missing = policy.encode(0x80000047, metadata)  # keywords: the fixture has none
    assert not missing.ok and missing.result >= 0x80000000
    assert meridel.result_name(missing.result).startswith(f"0x{missing.result:08X}")

    made = meridel.Record(policy.encode("gps-block", metadata).data, "gps-block")
    assert made.result == 0 and made.name == "gps-block" and made.valid
    assert made.fields["map datum"] == "WGS-84"
    assert bytes(made) == made.data and len(made) == 179
    assert meridel.Record(b"\x00" * 8).fields == {}  # no operation: nothing to decode by


def test_decode_refuses_a_malformed_record(policy):
    metadata = meridel.Metadata.load_fixture(GPS_FIXTURE)
    before = metadata.properties()
    rc = policy.decode("gps-block", metadata, b"\x01\x00\x00\x00\xff\xff\xff\x7f")
    with pytest.raises(meridel.PolicyError) as caught:
        policy.decode("gps-block", metadata, b"\x01\x00\x00\x00\xff\xff\xff\x7f", check=True)
    assert caught.value.code == rc and rc >= 0x80000000
    assert metadata.properties() == before
    with pytest.raises(meridel.ArgumentError):
        policy.decode("gps-block", metadata, "not bytes")


def test_metadata_properties_edit_and_fixture_round_trip():
    metadata = meridel.Metadata.load_fixture(GPS_FIXTURE)
    assert metadata.format == 0x203
    path = next(iter(gps_paths(metadata)))
    assert path in metadata and metadata.get(path) is not None

    metadata.set("/app1/ifd/{ushort=0x0112}", 6, "uint16")
    metadata.set("/app1/ifd/{ushort=0x010e}", "a caption", "string")
    metadata.set("/app1/ifd/gps/{ushort=0x0006}", (405, 10), "urational")
    assert metadata.get("/app1/ifd/{ushort=0x0112}") == 6
    assert metadata.get("/app1/ifd/gps/{ushort=0x0006}") == (405, 10)
    assert metadata.remove(path) and path not in metadata and not metadata.remove(path)

    again = meridel.Metadata.from_fixture(metadata.to_fixture())
    assert again.properties() == metadata.properties()
    assert again.format == metadata.format


@pytest.mark.parametrize(
    "value,type_name",
    [(70000, "uint16"), (-1, "uint8"), ("x", "uint32"), (1, "no-such-type"), ((1,), "urational"),
     ("abc", "string[]"), (1.5, "int32")],
    ids=repr,
)
def test_metadata_set_checks_types(value, type_name):
    metadata = meridel.Metadata(0x203)
    with pytest.raises(meridel.ArgumentError):
        metadata.set("/app1/ifd/{ushort=0x0112}", value, type_name)
    assert metadata.properties() == {}


def test_bad_fixtures_name_line_and_column(tmp_path):
    with pytest.raises(meridel.ArgumentError, match=r"line 1, column \d+"):
        meridel.Metadata.from_fixture("{not json")
    with pytest.raises(meridel.FileError) as caught:
        meridel.Metadata.load_fixture(tmp_path / "missing.json")
    assert caught.value.filename == str(tmp_path / "missing.json")


def test_migrate_and_reconcile_through_the_policy(policy):
    source = meridel.Metadata.load_fixture(EXAMPLES_DIR / "migrate-jpeg-source.json")
    destination = meridel.Metadata.load_fixture(EXAMPLES_DIR / "migrate-jpeg-destination.json")
    before = destination.properties()
    policy.migrate(source, destination, check=True)
    after = destination.properties()
    assert after != before
    carried = set(after) & set(source.properties())
    assert carried, "the migration carried nothing from the source"
    assert policy.reconcile(destination, 0) == policy.reconcile(destination, 0)
    with pytest.raises(meridel.ArgumentError):
        policy.migrate(source, "not metadata")


def test_file_metadata_lives_with_its_file_and_refuses_after_close(policy):
    file = meridel.open(GPS_FIXTURE)
    metadata = file.metadata
    assert policy.encode("gps-block", metadata).ok
    del file  # the metadata keeps the file alive
    assert policy.encode("gps-block", metadata).ok

    with meridel.open(GPS_FIXTURE) as opened:
        held = opened.metadata
        assert not opened.changed
    assert opened.closed
    with pytest.raises(meridel.ArgumentError, match="closed"):
        policy.encode("gps-block", held)
    with pytest.raises(meridel.ArgumentError, match="closed"):
        opened.save(in_place=True)


def test_file_edit_through_the_policy_then_save(tmp_copy, tmp_path, policy):
    path = tmp_copy(GPS_FIXTURE)
    original = path.read_bytes()
    with meridel.open(path) as file:
        policy.remove("gps-removal", file.metadata, check=True)
        assert file.changed and file.changes()
        with pytest.raises(meridel.ArgumentError):
            file.save()  # neither out nor in_place
        with pytest.raises(meridel.ArgumentError):
            file.save(path)  # out is the file itself
        written = file.save(tmp_path / "out.json")
        rendered = file.render()
    assert path.read_bytes() == original
    assert (tmp_path / "out.json").read_bytes() == rendered
    assert meridel.info(written)["gps"] is None
    assert meridel.info(path)["gps"] is not None


def test_living_objects_count_what_python_holds():
    policy = meridel.Policy()
    assert meridel.living_objects()["library"] > 0
    metadata = meridel.Metadata.load_fixture(GPS_FIXTURE)
    record = policy.encode("gps-block", metadata)
    held = meridel.living_objects()
    assert held["host"] >= 2  # the metadata object and the record
    del metadata, record
    assert meridel.living_objects()["host"] < held["host"]
    del policy
    assert meridel.living_objects() == {"library": 0, "host": 0}
