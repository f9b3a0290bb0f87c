#!/usr/bin/env python3
"""Joins single-image HEIC files (heif-enc's output, one per tile, all the same size) into one
HEIC whose primary item is a grid of them, as phones write their photos: hidden hvc1 tile items
in an mdat, a grid item whose description lies in idat, `dimg` references from the grid to the
tiles, and the shared properties (hvcC, the tile's and the image's ispe) in ipco.

    make-heif-grid.py OUT.heic COLUMNS ROWS TILE.heic...   (tiles in row order)
"""
import struct
import sys


def box(kind, payload):
    return struct.pack(">I", len(payload) + 8) + kind + payload


def full_box(kind, version, flags, payload):
    return box(kind, struct.pack(">I", (version << 24) | flags) + payload)


def children(data, start, end):
    while start + 8 <= end:
        size, kind = struct.unpack(">I4s", data[start:start + 8])
        header = 8
        if size == 1:
            (size,) = struct.unpack(">Q", data[start + 8:start + 16])
            header = 16
        elif size == 0:
            size = end - start
        if size < header or start + size > end:
            raise SystemExit("a box runs past its parent")
        yield kind, start + header, start + size
        start += size


def child(data, start, end, kind, skip=0):
    for k, s, e in children(data, start + skip, end):
        if k == kind:
            return s, e
    raise SystemExit("no %s box" % kind.decode())


def read_tile(path):
    """The tile's coded bytes, its hvcC and ispe properties (heif-enc: one image item)."""
    data = open(path, "rb").read()
    meta = child(data, 0, len(data), b"meta")
    meta_body = (meta[0] + 4, meta[1])  # full box
    iloc_s, iloc_e = child(data, *meta_body, b"iloc")
    version = data[iloc_s]
    sizes = data[iloc_s + 4:iloc_s + 6]
    offset_size, length_size = sizes[0] >> 4, sizes[0] & 15
    base_size, index_size = sizes[1] >> 4, (sizes[1] & 15) if version in (1, 2) else 0
    at = iloc_s + 6
    count = struct.unpack(">H", data[at:at + 2])[0]
    at += 2
    if count != 1:
        raise SystemExit("%s: expected one item" % path)

    def number(size):
        nonlocal at
        value = int.from_bytes(data[at:at + size], "big") if size else 0
        at += size
        return value

    number(2 if version < 2 else 4)  # item id
    if version in (1, 2):
        number(2)  # construction method
    number(2)  # data reference index
    base = number(base_size)
    extents = number(2)
    coded = b""
    for _ in range(extents):
        number(index_size)
        offset, length = number(offset_size), number(length_size)
        coded += data[base + offset:base + offset + length]
    iprp = child(data, *meta_body, b"iprp")
    ipco = child(data, *iprp, b"ipco")
    props = {k: data[s - 8:e] for k, s, e in children(data, *ipco)}
    return coded, props[b"hvcC"], props[b"ispe"]


def main():
    if len(sys.argv) < 5:
        raise SystemExit(__doc__)
    out, columns, rows = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    tiles = [read_tile(p) for p in sys.argv[4:]]
    if len(tiles) != columns * rows:
        raise SystemExit("%d tiles for a %dx%d grid" % (len(tiles), columns, rows))
    hvcc, tile_ispe = tiles[0][1], tiles[0][2]
    tile_w, tile_h = struct.unpack(">II", tile_ispe[12:20])
    width, height = tile_w * columns, tile_h * rows

    grid_id = 1
    tile_ids = list(range(2, 2 + len(tiles)))
    # The tiles' hvcC properties: one per distinct configuration.
    configs = []
    for _, config, _ in tiles:
        if config not in configs:
            configs.append(config)
    ipco_items = configs + [tile_ispe, full_box(b"ispe", 0, 0, struct.pack(">II", width, height))]
    tile_ispe_index, grid_ispe_index = len(configs) + 1, len(configs) + 2

    grid = struct.pack(">BBBBHH", 0, 0, rows - 1, columns - 1, width, height)
    infe = [full_box(b"infe", 2, 0, struct.pack(">HH4s", grid_id, 0, b"grid") + b"\0")]
    infe += [full_box(b"infe", 2, 1, struct.pack(">HH4s", i, 0, b"hvc1") + b"\0")
             for i in tile_ids]  # flag 1: hidden
    iinf = full_box(b"iinf", 0, 0, struct.pack(">H", len(infe)) + b"".join(infe))
    dimg = box(b"dimg", struct.pack(">HH", grid_id, len(tile_ids)) +
               b"".join(struct.pack(">H", i) for i in tile_ids))
    iref = full_box(b"iref", 0, 0, dimg)
    assoc = struct.pack(">HBB", grid_id, 1, 0x80 | grid_ispe_index)
    for i, (_, config, _) in zip(tile_ids, tiles):
        assoc += struct.pack(">HBBB", i, 2, 0x80 | (configs.index(config) + 1), tile_ispe_index)
    ipma = full_box(b"ipma", 0, 0, struct.pack(">I", 1 + len(tile_ids)) + assoc)
    iprp = box(b"iprp", box(b"ipco", b"".join(ipco_items)) + ipma)
    hdlr = full_box(b"hdlr", 0, 0, b"\0" * 4 + b"pict" + b"\0" * 12 + b"\0")
    pitm = full_box(b"pitm", 0, 0, struct.pack(">H", grid_id))
    idat = box(b"idat", grid)

    def iloc(mdat_data_start):
        # Version 1: offset and length of four bytes, no base offset; the grid in idat
        # (construction method 1), the tiles in the mdat (method 0).
        entries = struct.pack(">HHHHII", grid_id, 1, 0, 1, 0, len(grid))
        at = mdat_data_start
        for i, (coded, _, _) in zip(tile_ids, tiles):
            entries += struct.pack(">HHHHII", i, 0, 0, 1, at, len(coded))
            at += len(coded)
        return full_box(b"iloc", 1, 0, bytes([0x44, 0x00]) +
                        struct.pack(">H", 1 + len(tile_ids)) + entries)

    ftyp = box(b"ftyp", b"heic" + struct.pack(">I", 0) + b"mif1heic")

    def meta(mdat_data_start):
        return full_box(b"meta", 0, 0, hdlr + pitm + iloc(mdat_data_start) + iinf + iref +
                        iprp + idat)

    head = len(ftyp) + len(meta(0)) + 8
    coded = b"".join(t[0] for t in tiles)
    with open(out, "wb") as f:
        f.write(ftyp + meta(head) + box(b"mdat", coded))


if __name__ == "__main__":
    main()
