#!/usr/bin/env python3
"""Reads `exiftool -j -n -a -G1` on stdin and fails naming every tag of a private class left.

The classes are those of docs/privacy.md, by exiftool's tag names: location, identity (person
names, serial numbers, unique ids) and description (keywords, captions, comments).
"""
import json
import sys

PRIVATE = {
    "location": {
        "GPSLatitude", "GPSLongitude", "GPSPosition", "GPSCoordinates", "GPSAltitude",
        "GPSDateStamp", "GPSTimeStamp", "GPSImgDirection", "GPSSpeed", "GPSDestLatitude",
        "GPSDestLongitude", "City", "Sub-location", "Province-State",
        "Country-PrimaryLocationName", "Country-PrimaryLocationCode", "State", "Country",
        "CountryCode", "Location", "LocationCreatedCity", "LocationShownCity",
        "LocationCreatedLocationName", "LocationShownLocationName", "LocationInformation",
        "LocationName",
    },
    "identity": {
        "SerialNumber", "InternalSerialNumber", "LensSerialNumber", "BodySerialNumber",
        "CameraSerialNumber", "OwnerName", "CameraOwnerName", "Artist", "Creator", "By-line",
        "Author", "XPAuthor", "MediaUniqueID", "CameraOwner",
    },
    "description": {
        "Subject", "Keywords", "Description", "Caption-Abstract", "ImageDescription",
        "UserComment", "HierarchicalSubject", "TagsList", "CatalogSets", "LastKeywordXMP",
        "LastKeywordIPTC", "XPKeywords", "XPComment", "XPSubject", "XPTitle", "Comment",
    },
}
# Tags of those names that hold no private value: the QuickTime handler's own description and a
# maker segment's code for where the camera stores pictures.
NOT_PRIVATE = {"QuickTime:HandlerDescription", "RMETA:Location"}


def main():
    # --tolerate NAME:GROUP:TAG, a known gap: that tag in files whose name ends with NAME.
    tolerated = []
    args = sys.argv[1:]
    while args[:1] == ["--tolerate"] and len(args) >= 2:
        name, tag = args[1].split(":", 1)
        tolerated.append((name, tag))
        args = args[2:]
    bad = 0
    for tags in json.load(sys.stdin):
        left = []
        for key, value in tags.items():
            name = key.split(":")[-1]
            if key in NOT_PRIVATE or value in ("", None, [], "(Binary data)"):
                continue
            if any(tags["SourceFile"].endswith(n) and key == t for n, t in tolerated):
                continue
            for cls, names in PRIVATE.items():
                if name in names:
                    left.append("%s %s" % (cls, key))
        if left:
            print("%s keeps %s" % (tags["SourceFile"], ", ".join(sorted(left))))
            bad += 1
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
