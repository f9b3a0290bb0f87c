/*
 * Reads a packet into flat records and turns those into leaves; a failed read leaves *leaves
 * untouched. XmpTopName gives back a path without a slash whole.
 */
#include "xmp/xmp_codec.h"

#include "xmp/xmp_reader.h"
#include "xmp/xmp_records.h"

namespace ipFilesNs {

std::u16string XmpTopName(std::u16string_view path) {
    auto slash = path.find(u'/');
    return std::u16string(path.substr(0, slash));
}

Status DecodeXmp(std::string_view packet, std::vector<XmpLeaf>* leaves) {
    std::vector<XmpRecord> records;
    Status read = ReadXmpRecords(packet, &records);
    if (!read.ok()) return read;
    LeavesFromRecords(records, leaves);
    return Status::Ok();
}

}  // namespace ipFilesNs
