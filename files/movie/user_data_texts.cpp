// The text boxes of moov/udta: each © box (but ©xyz, a position read with the other udta boxes)
// holds entries of u16 length, u16 language and text, the text in Mac Roman when the language is
// a Macintosh code (below 0x400), else UTF-8 (UTF-16 after a byte-order mark); and the items of
// the iTunes-style list moov/udta/meta/ilst whose data atom (u32 type, u32 locale, value) is
// UTF-8 text. Properties: /moov/udta/©XXX (the first entry; later ones are kept as they are) and
// /moov/udta/meta/ilst/XXXX, named by the box type.
#include <algorithm>
#include <optional>
#include <set>
#include <span>

#include "common/byte_cursor.h"
#include "movie/movie_model.h"
#include "movie/movie_values.h"
#include "movie/text_codec.h"

namespace ipFilesNs::movie {
namespace {

using bmff::Box;
using bmff::FourCC;
using ipHostNs::Value;

constexpr char16_t kUdtaPrefix[] = u"/moov/udta/";
constexpr char16_t kIlstPrefix[] = u"/moov/udta/meta/ilst/";
constexpr std::uint16_t kUndetermined = 0x55C4;  // "und"
constexpr std::uint16_t kFirstIsoLanguage = 0x400;
constexpr std::uint32_t kUtf8Data = 1;
constexpr std::uint8_t kCopyright = 0xA9;

bool NameByte(std::uint32_t b) {
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_';
}

// The box type as a path step (© as U+00A9); nullopt for a type no path names (a control byte,
// a path separator, the freeform "----").
std::optional<std::u16string> TypeName(FourCC type) {
    std::u16string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const std::uint32_t b = (type >> shift) & 0xFF;
        if (!NameByte(b) && !(shift == 24 && b == kCopyright)) return std::nullopt;
        out += static_cast<char16_t>(b);
    }
    return out;
}

std::optional<FourCC> TypeOfName(std::u16string_view name) {
    if (name.size() != 4) return std::nullopt;
    FourCC type = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const char16_t c = name[i];
        if (!NameByte(c) && !(i == 0 && c == kCopyright)) return std::nullopt;
        type = (type << 8) | static_cast<std::uint8_t>(c);
    }
    return type;
}

bool IsUserText(FourCC type) {
    return (type >> 24) == kCopyright && type != bmff::kXyz;
}

// The box type a path of the family names under prefix, if it does.
std::optional<FourCC> PathType(std::u16string_view path, std::u16string_view prefix) {
    if (path.substr(0, prefix.size()) != prefix) return std::nullopt;
    return TypeOfName(path.substr(prefix.size()));
}

enum class Encoding { MacRoman, Utf8, Utf16 };

struct Entry {
    std::uint16_t language = kUndetermined;
    Encoding encoding = Encoding::Utf8;
    std::u16string text;
    std::size_t end = 0;  // where the next entry begins
};

// The first entry of a © box; nullopt when its length runs past the box.
std::optional<Entry> FirstEntry(std::span<const std::uint8_t> payload) {
    ByteCursor c(payload);
    const std::uint16_t length = c.U16BE();
    Entry e;
    e.language = c.U16BE();
    auto bytes = c.Span(length);
    if (c.Failed()) return std::nullopt;
    e.end = c.Position();
    if (e.language < kFirstIsoLanguage) {
        e.encoding = Encoding::MacRoman;
        e.text = FromMacRoman(bytes);
    } else if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        e.encoding = Encoding::Utf16;
        e.text = FromUtf16BE(bytes.subspan(2));
    } else {
        e.text = FromUtf8(bytes);
    }
    return e;
}

// An entry holding text in the entry's encoding; Mac Roman that cannot hold the text becomes
// UTF-8 under the undetermined language (a Macintosh code would say Mac Roman).
std::optional<std::vector<std::uint8_t>> EncodeEntry(const Entry& e) {
    std::uint16_t language = e.language;
    std::vector<std::uint8_t> bytes;
    if (e.encoding == Encoding::MacRoman) {
        if (auto mac = ToMacRoman(e.text)) {
            bytes = std::move(*mac);
        } else {
            bytes = ToUtf8(e.text);
            language = kUndetermined;
        }
    } else if (e.encoding == Encoding::Utf16) {
        bytes = {0xFE, 0xFF};
        auto units = ToUtf16BE(e.text);
        bytes.insert(bytes.end(), units.begin(), units.end());
    } else {
        bytes = ToUtf8(e.text);
    }
    if (bytes.size() > 0xFFFF) return std::nullopt;
    std::vector<std::uint8_t> out;
    for (std::uint32_t v : {static_cast<std::uint32_t>(bytes.size()), std::uint32_t{language}}) {
        out.push_back(static_cast<std::uint8_t>(v >> 8));
        out.push_back(static_cast<std::uint8_t>(v));
    }
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

// The first data atom of an item, if loaded and whole (Box or const Box).
template <class B>
B* DataOf(B& item) {
    for (auto& c : item.children)
        if (c.type == bmff::kData) return c.loaded && c.payload.size() >= 8 ? &c : nullptr;
    return nullptr;
}

std::uint32_t ItemDataType(const Box& data) {
    return ByteCursor(data.payload).U32BE() & 0xFFFFFFu;
}

const Box* Udta(const Box& moov) {
    const Box* udta = moov.Child(bmff::kUdta);
    return udta && udta->container ? udta : nullptr;
}

template <class B>
B* ItemList(B& udta) {
    B* meta = udta.Child(bmff::kMeta);
    B* ilst = meta ? meta->Child(bmff::kIlst) : nullptr;
    return ilst && ilst->container ? ilst : nullptr;
}

// The ISO form of meta an item list lives in: version and flags, hdlr "mdir" by "appl", ilst.
Box& ItemListFor(Box& udta) {
    Box* meta = udta.Child(bmff::kMeta);
    if (!meta) {
        udta.children.push_back(Box::Container(bmff::kMeta));
        meta = &udta.children.back();
        meta->prefix.assign(4, 0);
        std::vector<std::uint8_t> hdlr(25, 0);
        const std::uint8_t kind[] = {'m', 'd', 'i', 'r', 'a', 'p', 'p', 'l'};
        std::copy(std::begin(kind), std::end(kind), hdlr.begin() + 8);
        meta->children.push_back(Box::Leaf(bmff::kHdlr, std::move(hdlr)));
    }
    if (Box* ilst = meta->Child(bmff::kIlst); ilst && ilst->container) return *ilst;
    meta->children.push_back(Box::Container(bmff::kIlst));
    return meta->children.back();
}

Status ApplyUserText(EditContext& edit, Box& moov, const std::u16string& path, FourCC type) {
    auto v = edit.Now(path);
    if (!v) {
        if (Box* udta = moov.Child(bmff::kUdta)) RemoveChildren(*udta, type);
        return Status::Ok();
    }
    auto text = TextOf(*v);
    if (!text) return Status::Error("cannot store " + Utf8String(path) + ": not text");
    Box& udta = UserDataOf(moov);
    Entry e;
    std::vector<std::uint8_t> rest;
    if (const Box* old = udta.Child(type); old && old->loaded)
        if (auto first = FirstEntry(old->payload)) {
            e = *first;
            rest.assign(old->payload.begin() + static_cast<std::ptrdiff_t>(first->end),
                        old->payload.end());
        }
    e.text = *text;
    auto payload = EncodeEntry(e);
    if (!payload) return Status::Error("the text of " + Utf8String(path) + " is too long");
    payload->insert(payload->end(), rest.begin(), rest.end());
    PutChild(udta, Box::Leaf(type, std::move(*payload)));
    return Status::Ok();
}

Status ApplyItem(EditContext& edit, Box& moov, const std::u16string& path, FourCC type) {
    auto v = edit.Now(path);
    if (!v) {
        if (Box* udta = moov.Child(bmff::kUdta); udta && udta->container)
            if (Box* ilst = ItemList(*udta)) RemoveChildren(*ilst, type);
        return Status::Ok();
    }
    auto text = TextOf(*v);
    if (!text) return Status::Error("cannot store " + Utf8String(path) + ": not text");
    Box& udta = UserDataOf(moov);
    if (Box* meta = udta.Child(bmff::kMeta); meta && meta->Child(bmff::kKeys))
        return Status::Error("cannot store " + Utf8String(path) +
                             ": the user-data item list is one of numbered keys");
    Box& ilst = ItemListFor(udta);
    auto bytes = ToUtf8(*text);
    Box* item = ilst.Child(type);
    if (item && item->container) {
        if (Box* data = DataOf(*item)) {
            if (ItemDataType(*data) != kUtf8Data)
                return Status::Error("cannot store " + Utf8String(path) +
                                     ": the item holds no text");
            data->payload.resize(8);
            data->payload.insert(data->payload.end(), bytes.begin(), bytes.end());
            return Status::Ok();
        }
    }
    std::vector<std::uint8_t> payload = {0, 0, 0, kUtf8Data, 0, 0, 0, 0};
    payload.insert(payload.end(), bytes.begin(), bytes.end());
    Box fresh = Box::Container(type);
    fresh.children.push_back(Box::Leaf(bmff::kData, std::move(payload)));
    PutChild(ilst, std::move(fresh));
    return Status::Ok();
}

}  // namespace

void LoadUserTexts(const Box& moov, ipHostNs::MetadataObject* metadata) {
    const Box* udta = Udta(moov);
    if (!udta) return;
    std::set<FourCC> seen;  // the first box of a type is the one read and rewritten
    for (const auto& box : udta->children) {
        if (!IsUserText(box.type) || !box.loaded || !seen.insert(box.type).second) continue;
        auto name = TypeName(box.type);
        auto entry = FirstEntry(box.payload);
        if (name && entry) metadata->Put(kUdtaPrefix + *name, Value::String(entry->text));
    }
    const Box* ilst = ItemList(*udta);
    if (!ilst) return;
    seen.clear();
    for (const auto& item : ilst->children) {
        if (!item.container || !seen.insert(item.type).second) continue;
        auto name = TypeName(item.type);
        const Box* data = DataOf(item);
        if (!name || !data || ItemDataType(*data) != kUtf8Data) continue;
        auto text = std::span<const std::uint8_t>(data->payload).subspan(8);
        metadata->Put(kIlstPrefix + *name, Value::String(FromUtf8(text)));
    }
}

Status ApplyUserTexts(EditContext& edit, Box& moov) {
    const std::vector<std::u16string> pending(edit.pending.begin(), edit.pending.end());
    for (const auto& path : pending) {
        Status s;
        if (auto item = PathType(path, kIlstPrefix)) {
            s = ApplyItem(edit, moov, path, *item);
        } else if (auto box = PathType(path, kUdtaPrefix); box && IsUserText(*box)) {
            s = ApplyUserText(edit, moov, path, *box);
        } else {
            continue;
        }
        if (!s.ok()) return s;
        edit.pending.erase(path);
    }
    return Status::Ok();
}

}  // namespace ipFilesNs::movie
