/*
 * Maps XMP namespace URIs to fixed prefixes through one sorted, compile-time table.
 * XmpKnownNamespaces hands out the table as a view, and XmpKnownPrefix binary-searches it after
 * giving the URI a closing separator. The search is right only while the rows stay in order; there
 * is no other state, so calls may come in any order.
 */
#include "xmp/xmp_prefixes.h"

#include <algorithm>
#include <string>

namespace ipFilesNs {
namespace {

// Rows must stay in ascending byte order of the URI, as lower_bound depends on it: digits sort
// before capitals and capitals before small letters, so xmp/1.0/ comes before xmp/Identifier/ and
// that before xmp/sType/. A row out of place could make its own or a neighbour's lookup fail.
constexpr XmpKnownNamespace kKnown[] = {
    {"http://cipa.jp/exif/1.0/", "exifEX"},
    {"http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/", "Iptc4xmpCore"},
    {"http://iptc.org/std/Iptc4xmpExt/2008-02-29/", "Iptc4xmpExt"},
    {"http://ns.acdsee.com/iptc/1.0/", "acdsee"},
    {"http://ns.adobe.com/camera-raw-saved-settings/1.0/", "crss"},
    {"http://ns.adobe.com/camera-raw-settings/1.0/", "crs"},
    {"http://ns.adobe.com/exif/1.0/", "exif"},
    {"http://ns.adobe.com/exif/1.0/aux/", "aux"},
    {"http://ns.adobe.com/lightroom/1.0/", "lr"},
    {"http://ns.adobe.com/pdf/1.3/", "pdf"},
    {"http://ns.adobe.com/photoshop/1.0/", "photoshop"},
    {"http://ns.adobe.com/tiff/1.0/", "tiff"},
    {"http://ns.adobe.com/xap/1.0/", "xmp"},
    {"http://ns.adobe.com/xap/1.0/bj/", "xmpBJ"},
    {"http://ns.adobe.com/xap/1.0/g/", "xmpG"},
    {"http://ns.adobe.com/xap/1.0/g/img/", "xmpGImg"},
    {"http://ns.adobe.com/xap/1.0/mm/", "xmpMM"},
    {"http://ns.adobe.com/xap/1.0/rights/", "xmpRights"},
    {"http://ns.adobe.com/xap/1.0/sType/Dimensions#", "stDim"},
    {"http://ns.adobe.com/xap/1.0/sType/Font#", "stFnt"},
    {"http://ns.adobe.com/xap/1.0/sType/Job#", "stJob"},
    {"http://ns.adobe.com/xap/1.0/sType/ResourceEvent#", "stEvt"},
    {"http://ns.adobe.com/xap/1.0/sType/ResourceRef#", "stRef"},
    {"http://ns.adobe.com/xap/1.0/sType/Version#", "stVer"},
    {"http://ns.adobe.com/xap/1.0/t/pg/", "xmpTPg"},
    {"http://ns.adobe.com/xmp/1.0/DynamicMedia/", "xmpDM"},
    {"http://ns.adobe.com/xmp/Identifier/qual/1.0/", "xmpidq"},
    {"http://ns.adobe.com/xmp/sType/Area#", "stArea"},
    {"http://ns.google.com/photos/1.0/panorama/", "GPano"},
    {"http://ns.iview-multimedia.com/mediapro/1.0/", "mediapro"},
    {"http://ns.microsoft.com/expressionmedia/1.0/", "expressionmedia"},
    {"http://ns.microsoft.com/photo/1.0/", "MicrosoftPhoto"},
    {"http://ns.microsoft.com/photo/1.2/", "MP"},
    {"http://ns.microsoft.com/photo/1.2/t/Region#", "MPReg"},
    {"http://ns.microsoft.com/photo/1.2/t/RegionInfo#", "MPRI"},
    {"http://ns.useplus.org/ldf/xmp/1.0/", "plus"},
    {"http://purl.org/dc/elements/1.1/", "dc"},
    {"http://purl.org/dc/terms/", "dcterms"},
    {"http://www.audio/", "audio"},
    {"http://www.digikam.org/ns/1.0/", "digiKam"},
    {"http://www.digikam.org/ns/kipi/1.0/", "kipi"},
    {"http://www.metadataworkinggroup.com/schemas/keywords/", "mwg-kw"},
    {"http://www.metadataworkinggroup.com/schemas/regions/", "mwg-rs"},
    {"http://www.video/", "video"},
    {"http://www.w3.org/XML/1998/namespace", "xml"},
};

}  // namespace

std::span<const XmpKnownNamespace> XmpKnownNamespaces() {
    return kKnown;
}

std::string_view XmpKnownPrefix(std::string_view uri) {
    std::string key(uri);
    // An empty URI turns into "/", which matches no row. The XML namespace gains a "/" that its
    // own row lacks, so the search can't find it.
    if (key.empty() || (key.back() != '/' && key.back() != '#')) key += '/';
    auto it = std::lower_bound(std::begin(kKnown), std::end(kKnown), key,
                               [](const XmpKnownNamespace& n, const std::string& k) {
                                   return n.uri < std::string_view(k);
                               });
    // lower_bound gives the first row not less than the key, which may be a different URI, hence
    // the equality test. The prefix returned views a string literal, so it outlives the local key.
    if (it != std::end(kKnown) && it->uri == key) return it->prefix;
    // The XML namespace has no trailing separator of its own.
    if (uri == "http://www.w3.org/XML/1998/namespace") return "xml";
    return {};
}

}  // namespace ipFilesNs
