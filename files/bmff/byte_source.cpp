/*
 * Serves each read or copy from the open file when there is one, and otherwise from the bytes in
 * view after checking the range.
 */
#include "bmff/byte_source.h"

#include <algorithm>

#include "common/checked.h"

namespace ipFilesNs::bmff {

Status ByteSource::Read(std::uint64_t offset, std::uint64_t length,
                        std::vector<std::uint8_t>* out) const {
    if (file_.IsOpen()) return file_.Read(offset, length, out);
    if (!RangeFits(offset, length, view_.size())) return Status::Error("read past the end");
    // RangeFits has shown that offset + length is at most the view's size, so the sum cannot wrap
    // and both iterators stay in bounds.
    out->assign(view_.begin() + static_cast<std::ptrdiff_t>(offset),
                view_.begin() + static_cast<std::ptrdiff_t>(offset + length));
    return Status::Ok();
}

Status ByteSource::CopyTo(OutputFile& out, std::uint64_t offset, std::uint64_t length) const {
    if (file_.IsOpen()) return file_.CopyTo(out, offset, length);
    if (!RangeFits(offset, length, view_.size())) return Status::Error("copy past the end");
    if (!out.Write({view_.data() + offset, static_cast<std::size_t>(length)}))
        return Status::Error(out.Error());
    return Status::Ok();
}

}  // namespace ipFilesNs::bmff
