// JPEG segments as nodes of the metadata object (/soi, /app0, /app1, /app2/icc, /app2/mpf,
// /app13, /app14, /com, /dqt, /dht, /dri, /sof with its frame, /sos, /eoi), and a frame header
// as the nodes the frame rules read (width, height, sampleperpixel, one subsampling record per
// component). An adapter over the JPEG segment layer.
#pragma once

#include <string>

#include "jpeg/jpeg_file.h"
#include "meridel_host/reference_host.h"

namespace ipFilesNs {

// The node name of a frame marker: "sof" for SOF0, "{uint=0xffc2}" and so on for the others.
std::u16string FrameNodeName(std::uint8_t marker);

void StoreFrameNodes(const JpegFrame& frame, const std::u16string& node,
                     ipHostNs::MetadataObject* metadata);

// The segment nodes other than EXIF, XMP and IPTC content (the caller loads those below
// /app1 and /app13), in file order. `beforeApp1`/`afterApp1` split the work so the caller can
// load the EXIF block in its place.
void StoreSegmentNodes(const JpegFile& jpeg, ipHostNs::MetadataObject* metadata);

}  // namespace ipFilesNs
