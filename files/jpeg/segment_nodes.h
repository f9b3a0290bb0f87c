// The JPEG segments as nodes of a metadata object, under the paths the policy's lists and the
// migration tables name:
//
//   /soi, /eoi                 empty byte arrays (markers without payload)
//   /app0                      the first APP0 payload (JFIF), a byte array; the node stands
//                              for every APP0 segment (a JFXX extension too)
//   /app1                      the EXIF APP1 payload ("Exif\0\0" and the TIFF bytes); the
//                              container of the EXIF and XMP nodes the still host adds
//   /app2/icc                  the ICC profile, chunks joined
//   /app2/mpf                  the multi-picture index after "MPF\0"
//   /app13                     the Photoshop resources, segments joined (the IPTC nodes the
//                              still host adds sit below it)
//   /app14, /com, /appN        APP14 (Adobe), comment and other application payloads, each
//                              node the first payload of its marker and standing for all
//   /dqt, /dht, /dri, /sos     table and scan header payloads, "[k]" for the k-th of a marker
//   /sof                       the frame header, whatever its start-of-frame marker:
//       /sof/width, /sof/height     uint16
//       /sof/sampleperpixel         uint8, the component count
//       /sof/[k]subsampling         3 bytes per component: identifier, sampling byte
//                                   (horizontal factor high nibble, vertical low), table
//   /{uint=0xffcN}             any further frame segment and other markers, by marker code
//
// Every byte array is the segment's payload as stored, so a comment keeps its bytes whatever
// their encoding. The same nodes describe an embedded JPEG (the EXIF thumbnail) under a prefix
// such as "/app1/[1]ifd/image".
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "jpeg/jpeg_file.h"
#include "meridel_host/reference_host.h"

namespace ipFilesNs {

using PropertyMap = std::map<std::u16string, ipHostNs::Value>;

// Adds the segment nodes of file under prefix ("" for the file itself; canonical, without a
// trailing "/").
Status LoadSegmentNodes(const JpegFile& file, ipHostNs::MetadataObject* metadata,
                        std::u16string_view prefix = {});

// The same for the bytes of an embedded JPEG (a thumbnail): parsed as far as they are readable.
// Fails when the bytes are not a JPEG; metadata is then unchanged.
Status LoadEmbeddedSegmentNodes(std::span<const std::uint8_t> jpeg,
                                ipHostNs::MetadataObject* metadata, std::u16string_view prefix);

// Carries the changes between two snapshots of the metadata (Properties() after loading and
// now) into the file the nodes were loaded from:
//   - a removed /app0, /app14, /com or /appN removes every segment of its marker; a changed or
//     new one replaces them by one segment (a text value is written as UTF-8); a removed
//     /app2/mpf removes the index (the later pictures stay in the file, unreferenced);
//   - /app2/icc and /app13 set, replace or remove the ICC profile and the Photoshop resources;
//   - removing /app1 and everything below it removes every APP1 segment (EXIF, XMP, extended
//     XMP); changes below /app1 or /app13 belong to the still host, which applies its EXIF,
//     XMP and IPTC blocks after this call;
//   - the image structure (/soi, /sof, /dqt, /dht, /dri, /sos, /eoi, other markers) cannot be
//     changed: a change or removal there fails, naming the node.
// When nothing is left below the prefix (the whole embedded image was removed) nothing is done.
// On failure the file may hold some of the changes; callers discard it.
Status ApplySegmentNodeChanges(const PropertyMap& before, const PropertyMap& after, JpegFile* file,
                               std::u16string_view prefix = {});

// The same for an embedded JPEG: *jpeg is replaced by the rebuilt bytes when something changed.
Status ApplyEmbeddedSegmentChanges(const PropertyMap& before, const PropertyMap& after,
                                   std::u16string_view prefix, std::vector<std::uint8_t>* jpeg);

}  // namespace ipFilesNs
