/*
 * Settles the movie kind from the ftyp payload in order of weight: a QuickTime or 3GP major brand
 * decides at once, and the brands listed after it count only otherwise.
 */
#include "bmff/brand.h"

#include "common/byte_cursor.h"

namespace ipFilesNs::bmff {
namespace {

bool Is3gp(FourCC brand) {
    // Masking off the last character makes 3gp4 and 3gp6 compare equal.
    FourCC head = brand & 0xFFFFFF00u;
    return head == (Fcc("3gp ") & 0xFFFFFF00u) || head == (Fcc("3g2 ") & 0xFFFFFF00u);
}

}  // namespace

MovieKind KindOf(const BoxTree& tree) {
    const Box* ftyp = tree.Find(kFtyp);
    if (!ftyp || !ftyp->loaded) return MovieKind::QuickTime;
    ByteCursor c(ftyp->payload);
    FourCC major = c.U32BE();
    c.Skip(4);  // minor version
    if (major == Fcc("qt  ")) return MovieKind::QuickTime;
    if (Is3gp(major)) return MovieKind::ThreeGp;
    bool anyQt = false, any3gp = false;
    while (c.Remaining() >= 4) {
        FourCC brand = c.U32BE();
        anyQt = anyQt || brand == Fcc("qt  ");
        any3gp = any3gp || Is3gp(brand);
    }
    // A major brand of 0 leaves the decision to the list.
    if (major == 0 && anyQt) return MovieKind::QuickTime;
    if (any3gp && !anyQt) return MovieKind::ThreeGp;
    return MovieKind::Mp4;
}

}  // namespace ipFilesNs::bmff
