// The movie writer's round trip: read a movie, make an edit chosen by the input's first byte
// (set a position text, a loci name, a key, a rating, a udta text that Mac Roman cannot hold, a
// udta item; remove a property; replace the XMP packet; move every header's creation time),
// write it, and read the result again: it
// must read, and hold exactly the edited properties.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "meridel_files/file_host.h"
#include "movie/movie_model.h"
#include "movie/movie_values.h"

namespace {

using ipHostNs::Value;

void Edit(ipHostNs::MetadataObject* m, std::uint8_t selector) {
    switch (selector % 9) {
        case 0:
            m->Put(u"/moov/udta/\u00A9xyz", Value::String(u"+35.6586+139.7454/"));
            break;
        case 1:
            m->Put(u"/moov/udta/loci/Name", Value::String(u"Tokyo"));
            break;
        case 2:
            m->Put(u"/moov/meta/ilst['key:com.apple.quicktime.location.name']",
                   Value::String(u"Harbour"));
            break;
        case 3:
            m->Put(u"/moov/meta/ilst['key:com.apple.quicktime.rating.user']", Value::Float(3.5f));
            break;
        case 4: {
            auto all = m->Properties();
            if (!all.empty()) m->Erase(all.begin()->first);
            break;
        }
        case 6:
            m->Put(u"/moov/udta/\u00A9ART", Value::String(u"\u65E5 \u00E5rtist"));
            break;
        case 7:
            m->Put(u"/moov/udta/meta/ilst/\u00A9ART", Value::String(u"\u00E5rtist"));
            break;
        case 8: {
            // As a capture time does: the movie, track and media headers, each in its width.
            for (const auto& [path, value] : m->Properties())
                if (path.ends_with(u"/CreationTime"))
                    m->Put(path, value.baseType() == CipVT_UInt64
                                     ? Value::Scalar(CipVT_UInt64, 6000000000ull)
                                     : Value::UInt32(3800000000u));
            break;
        }
        default:
            m->SetPacket("<x:xmpmeta xmlns:x='adobe:ns:meta/'/>");
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ipFilesNs;
    if (size < 1) return 0;
    const std::uint8_t selector = data[0];
    std::vector<std::uint8_t> bytes(data + 1, data + size);
    std::string error;
    auto file = OpenMemory(bytes, "fuzz.mp4", {}, &error);
    if (!file || !file->WriteRefusal().empty()) return 0;
    // Bytes that sniff as a photo open in the still host, whose round trip file_load checks.
    if (file->Format() != movie::kQuickTimeFormat && file->Format() != movie::kMp4Format) return 0;
    Edit(file->Metadata(), selector);
    std::vector<std::uint8_t> written;
    if (!Render(*file, &written).ok()) return 0;  // an edit the movie cannot hold: refused
    auto again = OpenMemory(written, "fuzz.mp4", {}, &error);
    if (!again) std::abort();
    auto meant = file->Metadata()->Properties();
    auto got = again->Metadata()->Properties();
    for (const auto& [path, value] : meant) {
        if (path.find(u"/VKTH/VKDA/sof/") != std::u16string::npos) continue;
        auto it = got.find(path);
        if (it == got.end() || !movie::SameMeaning(value, it->second)) std::abort();
    }
    for (const auto& [path, value] : got)
        if (!meant.count(path) && !movie::ImpliedProperty(path, meant)) std::abort();
    if (again->Metadata()->Packet() != file->Metadata()->Packet()) std::abort();
    return 0;
}
