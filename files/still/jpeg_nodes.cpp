/*
 * Copies a parsed JPEG's segments into nodes of the caller's metadata object in one pass, in file
 * order. StoreSegmentNodes holds the state, a set of local flags that let the first segment of a
 * repeatable kind win, with /sos as an exception. The first frame header is parsed, named by
 * FrameNodeName and spread over child nodes by StoreFrameNodes. Nothing is remembered between
 * calls.
 */
#include "still/jpeg_nodes.h"

#include "exiv2/text.h"

namespace ipFilesNs {
namespace {

using ipHostNs::Value;

Value BytesOf(std::span<const std::uint8_t> bytes) { return Value::Bytes({bytes.begin(), bytes.end()}); }

}  // namespace

// The selector carries the full two-byte marker: 0xC2 becomes 0xFFC2 before it is turned into a
// name.
std::u16string FrameNodeName(std::uint8_t marker) {
    if (marker == jpegMarker::kSof0) return u"sof";
    return TagSelector(0xFF00u | marker);
}

void StoreFrameNodes(const JpegFrame& frame, const std::u16string& node,
                     ipHostNs::MetadataObject* metadata) {
    metadata->Put(node + u"/width", Value::UInt16(frame.width));
    metadata->Put(node + u"/height", Value::UInt16(frame.height));
    metadata->Put(node + u"/sampleperpixel",
                  Value::UInt8(static_cast<std::uint8_t>(frame.components.size())));
    // The first component goes without an index, so three components give /subsampling,
    // /[1]subsampling and /[2]subsampling.
    for (std::size_t i = 0; i < frame.components.size(); ++i) {
        const auto& c = frame.components[i];
        std::u16string name = i == 0 ? u"/subsampling"
                                     : u"/[" + WideFromAscii(std::to_string(i)) + u"]subsampling";
        // The middle byte packs both sampling factors, horizontal in the high four bits: 2 and 1
        // give 0x21.
        metadata->Put(node + name,
                      Value::Bytes({c.id, static_cast<std::uint8_t>(c.horizontal << 4 | c.vertical),
                                    c.quantTable}));
    }
}

void StoreSegmentNodes(const JpegFile& jpeg, ipHostNs::MetadataObject* metadata) {
    bool icc = false, mpf = false, app0 = false, app14 = false, com = false, dqt = false,
         dht = false, dri = false, exif = false, app13 = false;
    bool sof = false;
    for (const auto& s : jpeg.Segments()) {
        switch (s.marker) {
            case jpegMarker::kSoi:
                metadata->Put(u"/soi", Value());
                break;
            case jpegMarker::kApp0:
                if (!app0) metadata->Put(u"/app0", BytesOf(s.payload));
                app0 = true;
                break;
            case jpegMarker::kApp1:
                // An APP1 segment without the EXIF prefix leaves the flag clear, so an XMP segment
                // that comes first does not block the EXIF one.
                if (!exif && s.HasPrefix(kExifPrefix)) {
                    metadata->Put(u"/app1", BytesOf(s.payload));
                    exif = true;
                }
                break;
            case jpegMarker::kApp2:
                if (!icc && s.HasPrefix(kIccPrefix)) {
                    // The profile is asked of the whole file, not taken from this segment. The
                    // flag is set even when Icc() yields nothing, so later ICC segments do not ask
                    // again.
                    if (auto profile = jpeg.Icc()) metadata->Put(u"/app2/icc", Value::Bytes(*profile));
                    icc = true;
                } else if (!mpf && s.HasPrefix(kMpfPrefix)) {
                    metadata->Put(u"/app2/mpf", BytesOf(s.AfterPrefix(kMpfPrefix)));
                    mpf = true;
                }
                break;
            case jpegMarker::kApp13:
                if (!app13 && s.HasPrefix(kPhotoshopPrefix)) {
                    if (auto irb = jpeg.PhotoshopIrb()) metadata->Put(u"/app13", Value::Bytes(*irb));
                    app13 = true;
                }
                break;
            case jpegMarker::kApp14:
                if (!app14) metadata->Put(u"/app14", BytesOf(s.payload));
                app14 = true;
                break;
            case jpegMarker::kCom:
                if (!com) metadata->Put(u"/com", BytesOf(s.payload));
                com = true;
                break;
            case jpegMarker::kDqt:
                if (!dqt) metadata->Put(u"/dqt", BytesOf(s.payload));
                dqt = true;
                break;
            case jpegMarker::kDht:
                if (!dht) metadata->Put(u"/dht", BytesOf(s.payload));
                dht = true;
                break;
            case jpegMarker::kDri:
                if (!dri) metadata->Put(u"/dri", BytesOf(s.payload));
                dri = true;
                break;
            case jpegMarker::kSos:
                // No flag guards this node: a file with several scans calls Put once per scan
                // header.
                metadata->Put(u"/sos", BytesOf(s.payload));
                break;
            default:
                // Only the first frame header counts. If ParseFrame rejects it, the raw payload is
                // stored at the node itself, in place of the child nodes.
                if (jpegMarker::IsSof(s.marker) && !sof) {
                    sof = true;
                    auto frame = ParseFrame(s.marker, s.payload);
                    std::u16string node = u"/" + FrameNodeName(s.marker);
                    if (frame)
                        StoreFrameNodes(*frame, node, metadata);
                    else
                        metadata->Put(node, BytesOf(s.payload));
                }
                break;
        }
    }
    // The end node depends on the tail the segment layer kept, not on a segment seen in the loop.
    if (!jpeg.Tail().empty()) metadata->Put(u"/eoi", Value());
}

}  // namespace ipFilesNs
