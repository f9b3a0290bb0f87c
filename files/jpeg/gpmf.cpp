#include "meridel_files/gpmf.h"

#include <algorithm>

#include "common/byte_cursor.h"

namespace ipFilesNs {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kHeaderSize = 8;

std::size_t PadOf(std::uint64_t length) {
    return static_cast<std::size_t>((4 - length % 4) % 4);
}

bool Doomed(std::span<const std::uint8_t> key, std::span<const std::string_view> keys) {
    return std::any_of(keys.begin(), keys.end(), [&](std::string_view k) {
        return k.size() == key.size() && std::equal(k.begin(), k.end(), key.begin());
    });
}

void Append(Bytes& out, std::span<const std::uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// The structure size and repeat count of a rebuilt container of length bytes: the old
// structure size where it still divides the length, else the smallest that fits 16 bits.
std::optional<std::pair<std::uint8_t, std::uint16_t>> Shape(std::size_t length,
                                                            std::uint8_t oldSize) {
    auto fits = [&](unsigned size) { return length % size == 0 && length / size <= 0xFFFF; };
    if (oldSize != 0 && fits(oldSize))
        return std::pair{oldSize, static_cast<std::uint16_t>(length / oldSize)};
    for (unsigned size = 1; size <= 0xFF; ++size)
        if (fits(size))
            return std::pair{static_cast<std::uint8_t>(size),
                             static_cast<std::uint16_t>(length / size)};
    return std::nullopt;
}

// Appends the items of one level to out, less the doomed ones (setting removed when there were
// any, at any depth); false when they do not parse.
bool CopyLevel(ByteCursor c, std::span<const std::string_view> keys, int depth, Bytes& out,
               bool& removed) {
    if (depth > kGpmfMaxDepth) return false;
    while (!c.AtEnd()) {
        if (c.Remaining() < kHeaderSize) {
            // Zero fill after the last item is kept; anything else is not GPMF.
            auto rest = c.Span(c.Remaining());
            if (std::any_of(rest.begin(), rest.end(), [](std::uint8_t b) { return b != 0; }))
                return false;
            Append(out, rest);
            break;
        }
        const auto header = c.Span(kHeaderSize);
        const std::uint8_t type = header[4];
        const std::uint8_t size = header[5];
        const std::uint64_t length =
            std::uint64_t{size} * ((std::uint32_t{header[6]} << 8) | header[7]);
        if (length > c.Remaining()) return false;
        const auto payload = c.Span(length);
        // The last item of a level may lack its padding.
        const auto padding = c.Span(std::min(PadOf(length), c.Remaining()));
        if (Doomed(header.first(4), keys)) {
            removed = true;
            continue;
        }
        if (type != 0) {
            Append(out, header);
            Append(out, payload);
            Append(out, padding);
            continue;
        }
        Bytes inner;
        bool removedBelow = false;
        if (!CopyLevel(ByteCursor(payload), keys, depth + 1, inner, removedBelow)) return false;
        if (!removedBelow) {  // the bytes as they were
            Append(out, header);
            Append(out, payload);
            Append(out, padding);
            continue;
        }
        const auto shape = Shape(inner.size(), size);
        if (!shape) return false;
        removed = true;
        Append(out, header.first(5));
        out.push_back(shape->first);
        out.push_back(static_cast<std::uint8_t>(shape->second >> 8));
        out.push_back(static_cast<std::uint8_t>(shape->second));
        Append(out, inner);
        out.insert(out.end(), PadOf(inner.size()), 0);
    }
    return true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> GpmfWithoutKeys(std::span<const std::uint8_t> block,
                                                         std::span<const std::string_view> keys) {
    Bytes out;
    out.reserve(block.size());
    bool removed = false;
    if (!CopyLevel(ByteCursor(block), keys, 0, out, removed)) return std::nullopt;
    return out;
}

}  // namespace ipFilesNs
