/*
 * Converts between fuzz bytes and a metadata tree. ReadTree consumes flags, container, node count,
 * the nodes and last an optional packet, drawing each from the shared Input, so the order of the
 * reads is the format. WriteTree lays out an existing tree in that same order and caps its counts
 * and lengths to what ReadTree can take, so a change to one function needs the matching change in
 * the other.
 */
#include "fuzz_input.h"

#include <algorithm>
#include <cstring>

namespace meridel_fuzz {
namespace {

// ReadTree uses both limits as a modulus, so the largest count it can get is 63.
constexpr std::size_t kMaxNodes = 64;
constexpr std::size_t kMaxElements = 64;

// Each byte becomes one character, and a zero byte becomes a question mark so that no text holds
// an embedded terminator.
std::u16string Widen(const std::vector<std::uint8_t>& bytes) {
    std::u16string text;
    for (std::uint8_t b : bytes)
        text.push_back(static_cast<char16_t>(b == 0 ? u'?' : b));
    return text;
}

// Keeps only the low byte of each character, so U+65E5 comes out as 0xE5.
std::vector<std::uint8_t> Narrow(const std::u16string& text) {
    std::vector<std::uint8_t> out;
    for (char16_t c : text)
        out.push_back(static_cast<std::uint8_t>(c));
    return out;
}

}  // namespace

ipHostNs::MetadataObject* ReadTree(Input& in, std::uint32_t format, std::uint32_t subKey) {
    ipHostNs::MetadataObject* metadata = ipHostNs::CreateMetadataObject(format, subKey);
    const std::uint8_t flags = in.u8();
    metadata->SetStrictTyping((flags & 1) != 0);
    metadata->SetContainer(in.u16(), in.u8());
    const std::size_t nodes = in.u8() % kMaxNodes;
    // Stops early once the input is used up, so a short input with a high count does not add a run
    // of empty nodes.
    for (std::size_t n = 0; n < nodes && !in.empty(); ++n) {
        const std::u16string path = Widen(in.bytes(in.u8()));
        const std::uint8_t base = in.u8() % 16;
        const bool array = (in.u8() & 1) != 0;
        // An array may have a count of 0, which gives an empty array; a scalar reads no count
        // byte.
        const std::size_t count = array ? in.u8() % kMaxElements : 1;
        ipHostNs::Value value;
        if (base == CipVT_String) {
            std::vector<std::u16string> texts;
            for (std::size_t i = 0; i < count; ++i)
                texts.push_back(Widen(in.bytes(in.u8())));
            value = array ? ipHostNs::Value::StringArray(std::move(texts))
                          : ipHostNs::Value::String(texts.empty() ? u"" : texts[0]);
        } else if (base == CipVT_Interface || base == CipVT_Empty) {
            // An object: the XMP packet or an image held as an object.
            const std::vector<std::uint8_t> bytes = in.bytes(in.u16() % 4096);
            CipPacketWriter_i* packet =
                ipHostNs::CreatePacketObject(std::string(bytes.begin(), bytes.end()));
            // The node's bytes have already been consumed here, so skipping it leaves the next
            // node correctly aligned.
            if (packet == nullptr) continue;
            value = ipHostNs::Value::Interface(packet);
            packet->Release();
        } else {
            std::vector<std::uint64_t> words;
            for (std::size_t i = 0; i < count; ++i)
                words.push_back(in.u64());
            value = array ? ipHostNs::Value::Array(base, std::move(words))
                          : ipHostNs::Value::Scalar(base, words.empty() ? 0 : words[0]);
        }
        metadata->Put(path, value);
    }
    if (flags & 2) {
        const std::vector<std::uint8_t> packet = in.bytes(in.u16());
        metadata->SetPacket(std::string(packet.begin(), packet.end()));
    }
    // The caller takes over the reference; the fuzzers adopt it into a ComPtr.
    return metadata;
}

void WriteTree(const ipHostNs::MetadataObject& metadata, std::vector<std::uint8_t>* out) {
    auto put8 = [&](std::uint64_t v) { out->push_back(static_cast<std::uint8_t>(v)); };
    // Writes the lowest byte first: 0x0102 with width 2 gives 02, then 01.
    auto put = [&](std::uint64_t v, int width) {
        for (int i = 0; i < width; ++i)
            put8(v >> (8 * i));
    };
    const std::optional<std::string> packet = metadata.Packet();
    put8(packet ? 2 : 0);
    put(metadata.ContainerFormat(), 2);
    put8(metadata.ContainerKind());
    const auto properties = metadata.Properties();
    // At most 63 nodes, because a count of 64 would be read back as 64 % 64 = 0.
    const std::size_t written = std::min(properties.size(), kMaxNodes - 1);
    put8(written);
    std::size_t n = 0;
    for (const auto& [path, value] : properties) {
        if (n++ == written) break;
        const std::vector<std::uint8_t> p = Narrow(path);
        // The length byte and the bytes that follow must agree. A path of 300 characters is cut to
        // 255; without the cap the byte would say 44 and the rest would be read as other fields.
        put8(p.size() > 255 ? 255 : p.size());
        out->insert(out->end(), p.begin(), p.begin() + (p.size() > 255 ? 255 : p.size()));
        put8(value.baseType());
        put8(value.isArray() ? 1 : 0);
        const std::size_t count = value.isArray() ? std::min<std::size_t>(value.count(), 63) : 1;
        if (value.isArray()) put8(count);
        if (value.baseType() == CipVT_String) {
            for (std::size_t i = 0; i < count && i < value.strings().size(); ++i) {
                const std::vector<std::uint8_t> t = Narrow(value.strings()[i]);
                const std::size_t len = t.size() > 255 ? 255 : t.size();
                put8(len);
                out->insert(out->end(), t.begin(), t.begin() + len);
            }
        } else if (value.baseType() == CipVT_Interface) {
            // A zero length stands in for the object's content, so ReadTree builds its packet
            // object from an empty string.
            put(0, 2);
        } else {
            for (std::size_t i = 0; i < count; ++i) {
                // Missing numbers are padded with 0, so each counted element takes up its full 8
                // bytes.
                put(i < value.numbers().size() ? value.numbers()[i] : 0, 8);
            }
        }
    }
    if (packet) {
        const std::size_t len = packet->size() > 65535 ? 65535 : packet->size();
        put(len, 2);
        out->insert(out->end(), packet->begin(), packet->begin() + len);
    }
}

}  // namespace meridel_fuzz
