// TIFF streams built byte by byte for the structure layer's tests, in either byte order: a
// directory tree laid out as header, IFD0, its values, then its sub-directories and the next
// IFD, each directory's table followed by its values.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace meridel_test::tiffbytes {

struct E {
    std::uint16_t tag, type;
    std::uint32_t count;
    std::vector<std::uint8_t> value;  // already in the stream's byte order
};

struct Dir {
    std::vector<E> entries;
    std::shared_ptr<Dir> exif, gps, interop, next;
};

class Builder {
  public:
    explicit Builder(bool bigEndian) : be_(bigEndian) {}
    E Short(std::uint16_t tag, std::vector<std::uint16_t> v) const;
    E Long(std::uint16_t tag, std::vector<std::uint32_t> v) const;
    E Rational(std::uint16_t tag, std::uint32_t num, std::uint32_t den) const;
    E Ascii(std::uint16_t tag, const std::string& text) const;
    E Undefined(std::uint16_t tag, std::vector<std::uint8_t> bytes) const;
    // The stream; a pointer entry is appended to a directory for each child it has.
    std::vector<std::uint8_t> Build(const Dir& ifd0) const;
    bool BigEndian() const { return be_; }

  private:
    void Put(std::vector<std::uint8_t>& out, std::uint64_t at, std::uint64_t v, unsigned n) const;
    std::uint64_t Write(std::vector<std::uint8_t>& out, const Dir& d) const;
    bool be_;
};

// Offset of the first occurrence of needle in hay, or -1.
long Find(const std::vector<std::uint8_t>& hay, const std::vector<std::uint8_t>& needle);

}  // namespace meridel_test::tiffbytes
