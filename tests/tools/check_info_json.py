#!/usr/bin/env python3
"""Checks `meridel info --json` output (JSON Lines on stdin) against the schema of docs/json.md.
A file a walk skipped has its own line, {"file", "ok": false, "skipped"}; a name that is not UTF-8
adds "file_bytes" to either.

    check_info_json.py [--files F1 F2 ...]

With --files, the lines must name exactly those files in that order (input order is kept even
when the tool runs files in parallel). Exits 1 and names every violation.
"""
import base64
import json
import re
import sys

NUMBER = (int, float)
ERROR_CODES = {"failed", "not_found", "permission", "no_space", "unsupported_format", "damaged",
               "would_lose_data", "changed_while_open", "policy_refused", "invalid_argument",
               "exists", "locked", "io", "truncated"}
KEYS = ["file", "ok", "error", "error_code", "format", "format_name", "gps", "capture_time",
        "capture_time_offset", "capture_time_utc", "capture_time_utc_source", "movie_times",
        "orientation", "rotation", "width", "height", "thumbnail", "rating", "keywords", "description",
        "regions", "make", "model", "serial", "owner", "exposure", "records"]


def name_problems(r):
    """file_bytes exactly when the name is not UTF-8: then file has U+FFFD where its bytes fail."""
    if "file_bytes" not in r:
        return [] if "\ufffd" not in r.get("file", "") else ["file: U+FFFD without file_bytes"]
    try:
        raw = base64.b64decode(r["file_bytes"], validate=True)
    except ValueError:
        return [f"file_bytes: {r['file_bytes']!r} is not base64"]
    shown = raw.decode("utf-8", errors="replace")
    if shown != r["file"]:
        return [f"file {r['file']!r} is not file_bytes with U+FFFD for the bad bytes"]
    try:
        raw.decode("utf-8")
        return ["file_bytes given for a name that is UTF-8"]
    except UnicodeDecodeError:
        return []


def problems_of(r):
    out = name_problems(r)
    r = {k: v for k, v in r.items() if k != "file_bytes"}

    def want(cond, what):
        if not cond:
            out.append(what)

    # A report merged with a sidecar ends with "sources": each field with a value, and where from.
    if "sources" in r:
        want(list(r.keys())[-1] == "sources", "sources: not the last key")
        sources = r.pop("sources")
        want(isinstance(sources, dict) and
             all(isinstance(v, str) and v for v in sources.values()) and
             all(k == "error" or (k in KEYS and r.get(k) not in (None, [])) for k in sources),
             f"sources: {sources!r} names a field without a value or a value that is no text")

    if "skipped" in r:
        want(list(r.keys()) == ["file", "ok", "skipped"], f"skipped line keys {list(r.keys())}")
        want(r.get("ok") is False, "a skipped file has ok false")
        want(isinstance(r["skipped"], str) and r["skipped"], "skipped: not a text")
        return out

    def nullable(key, types):
        want(r[key] is None or isinstance(r[key], types), f"{key}: {r[key]!r} has the wrong type")

    want(list(r.keys()) == KEYS, f"keys {list(r.keys())} are not {KEYS}")
    if list(r.keys()) != KEYS:
        return out
    want(isinstance(r["file"], str) and r["file"], "file: not a text")
    want(isinstance(r["ok"], bool), "ok: not a bool")
    want((r["error"] is None) == (r["ok"] is True), "error: must be null exactly when ok")
    nullable("error", str)
    want((r["error_code"] is None) == (r["ok"] is True), "error_code: must be null exactly when ok")
    want(r["error_code"] is None or r["error_code"] in ERROR_CODES,
         f"error_code: {r['error_code']!r} is not a known code")
    if r["format"] is not None:
        want(isinstance(r["format"], str) and re.fullmatch(r"0x[0-9A-F]{3,8}", r["format"]),
             f"format: {r['format']!r} is not like 0x203")
    nullable("format_name", str)
    gps = r["gps"]
    if gps is not None:
        want(isinstance(gps, dict) and list(gps.keys()) ==
             ["latitude", "longitude", "altitude", "time_utc", "direction"], f"gps keys: {gps}")
        if isinstance(gps, dict) and "latitude" in gps:
            want(isinstance(gps["latitude"], NUMBER) and -90 <= gps["latitude"] <= 90,
                 "gps.latitude out of range")
            want(isinstance(gps["longitude"], NUMBER) and -180 <= gps["longitude"] <= 180,
                 "gps.longitude out of range")
            want(gps["altitude"] is None or isinstance(gps["altitude"], NUMBER), "gps.altitude")
            want(gps["direction"] is None or isinstance(gps["direction"], NUMBER), "gps.direction")
            want(gps["time_utc"] is None or re.fullmatch(
                r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", gps["time_utc"]), "gps.time_utc")
    if r["capture_time"] is not None:
        want(isinstance(r["capture_time"], str) and
             re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d", r["capture_time"]),
             f"capture_time: {r['capture_time']!r}")
    nullable("capture_time_offset", str)
    if r["capture_time_offset"] is not None:
        want(re.fullmatch(r"[+-]\d\d:\d\d", r["capture_time_offset"]),
             f"capture_time_offset: {r['capture_time_offset']!r}")
    nullable("capture_time_utc", str)
    if r["capture_time_utc"] is not None:
        want(re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", r["capture_time_utc"]),
             f"capture_time_utc: {r['capture_time_utc']!r}")
    want((r["capture_time_utc"] is None) == (r["capture_time_utc_source"] is None),
         "capture_time_utc_source: given exactly with capture_time_utc")
    want(r["capture_time_utc_source"] in (None, "offset", "zone", "gps-inferred", "movie-header"),
         f"capture_time_utc_source: {r['capture_time_utc_source']!r}")
    want(r["movie_times"] in (None, "utc", "local"), f"movie_times: {r['movie_times']!r}")
    want(r["orientation"] is None or r["orientation"] in range(1, 9), "orientation not 1-8")
    want(r["rotation"] is None or r["rotation"] in (0, 90, 180, 270), "rotation")
    for key in ("width", "height"):
        want(r[key] is None or (isinstance(r[key], int) and r[key] > 0), f"{key}")
    want((r["width"] is None) == (r["height"] is None), "width and height come together")
    t = r["thumbnail"]
    want(t is None or (isinstance(t, dict) and list(t.keys()) == ["width", "height"] and
                       all(isinstance(v, int) for v in t.values())), f"thumbnail: {t}")
    want(r["rating"] is None or (isinstance(r["rating"], NUMBER) and -1 <= r["rating"] <= 5),
         "rating")
    want(isinstance(r["keywords"], list) and all(isinstance(k, str) for k in r["keywords"]),
         "keywords: not a list of texts")
    for key in ("description", "make", "model", "serial", "owner"):
        nullable(key, str)
    want(isinstance(r["regions"], list), "regions: not a list")
    for region in r["regions"] if isinstance(r["regions"], list) else []:
        want(isinstance(region, dict) and list(region.keys()) ==
             ["name", "type", "x", "y", "w", "h"], f"region keys: {region}")
        if isinstance(region, dict) and "x" in region:
            want(region["type"] in ("Face", "Pet", "Focus", "BarCode"), "region type")
            want(all(isinstance(region[k], NUMBER) for k in "xywh"), "region area")
    x = r["exposure"]
    if x is not None:
        want(isinstance(x, dict) and list(x.keys()) ==
             ["time", "f_number", "iso", "focal_length", "bias", "flash"], f"exposure: {x}")
        if isinstance(x, dict):
            want(all(v is None or isinstance(v, NUMBER) for v in x.values()), "exposure values")
    rec = r["records"]
    want(isinstance(rec, dict), "records: not an object")
    if isinstance(rec, dict):
        for name, fields in rec.items():
            want(re.fullmatch(r"[a-z0-9]+(-[a-z0-9]+)*", name), f"records: {name!r} is no name")
            want(isinstance(fields, dict), f"records.{name}: not an object")
    if not r["ok"]:
        empty = all(r[k] is None for k in KEYS[4:] if k not in ("keywords", "regions", "records"))
        want(empty and not r["keywords"] and not r["regions"] and not r["records"],
             "a failed file reports nothing else")
    return out


def main():
    expected = None
    if len(sys.argv) > 1 and sys.argv[1] == "--files":
        expected = sys.argv[2:]
    seen = []
    failures = 0
    for number, line in enumerate(sys.stdin, 1):
        try:
            report = json.loads(line)
        except json.JSONDecodeError as e:
            print(f"line {number}: not JSON: {e}")
            failures += 1
            continue
        seen.append(report.get("file"))
        for p in problems_of(report):
            print(f"line {number} ({report.get('file')}): {p}")
            failures += 1
    if expected is not None and seen != expected:
        print(f"files in this order {seen}\n  expected {expected}")
        failures += 1
    if not seen:
        print("no lines")
        failures += 1
    if failures:
        print(f"{failures} schema violation(s)")
        return 1
    print(f"{len(seen)} report(s) match the schema")
    return 0


if __name__ == "__main__":
    sys.exit(main())
