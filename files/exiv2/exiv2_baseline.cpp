/*
 * Runs Exiv2 directly on an image and hands back a Status: one read from memory, one read by path,
 * and one write of a rating from memory to memory. Each function initialises the library, then
 * holds the XMP toolkit lock until it returns, and does its library work in a try block, so an
 * exception comes back as an error Status.
 */
#include "exiv2/exiv2_baseline.h"

#include <exiv2/exiv2.hpp>

#include "exiv2/exiv2_runtime.h"

namespace ipFilesNs {

Status ExivOpenAndRead(std::span<const std::uint8_t> bytes) {
    EnsureExiv2();
    auto xmpLock = LockXmpToolkit();  // as the host does, so the comparison is fair
    try {
        auto image = Exiv2::ImageFactory::open(bytes.data(), static_cast<long>(bytes.size()));
        if (image.get() == nullptr) return Status::Error("not an image");
        image->readMetadata();
        return Status::Ok();
    } catch (...) {
        return Status::Error("Exiv2 could not read it");
    }
}

Status ExivOpenAndReadFile(const std::string& path) {
    EnsureExiv2();
    auto xmpLock = LockXmpToolkit();
    try {
        auto image = Exiv2::ImageFactory::open(path);
        if (image.get() == nullptr) return Status::Error("not an image");
        image->readMetadata();
        return Status::Ok();
    } catch (...) {
        return Status::Error("Exiv2 could not read it");
    }
}

Status ExivWriteRating(std::span<const std::uint8_t> bytes, int rating,
                       std::vector<std::uint8_t>* out) {
    EnsureExiv2();
    auto xmpLock = LockXmpToolkit();  // as the host does, so the comparison is fair
    try {
        auto image = Exiv2::ImageFactory::open(bytes.data(), static_cast<long>(bytes.size()));
        if (image.get() == nullptr) return Status::Error("not an image");
        image->readMetadata();
        image->xmpData()["Xmp.xmp.Rating"] = rating;
        image->writeMetadata();
        Exiv2::BasicIo& io = image->io();
        // The write changes the image's own io, not the input span, and can change the length, so
        // the size is taken after it. The seek is needed because reading starts at the io's
        // current position.
        out->resize(static_cast<std::size_t>(io.size()));
        io.seek(0, Exiv2::BasicIo::beg);
        io.read(out->data(), static_cast<long>(out->size()));
        return Status::Ok();
    } catch (...) {
        return Status::Error("Exiv2 could not write it");
    }
}

}  // namespace ipFilesNs
