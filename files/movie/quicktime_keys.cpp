// QuickTime metadata keys: moov/meta holds hdlr "mdta", keys (a numbered list of key names) and
// ilst, whose items are boxes typed by the 1-based key index holding data atoms (u32 type,
// u32 locale, value). Properties: /moov/meta/ilst['key:NAME'], the locale-0 value first.
#include <algorithm>

#include "common/byte_cursor.h"
#include "common/checked.h"
#include "movie/movie_model.h"
#include "movie/movie_values.h"
#include "movie/text_codec.h"

namespace ipFilesNs::movie {
namespace {

using bmff::Box;
using ipHostNs::Value;

// Both directions depend on this exact text: loading builds paths from it, and applying strips its
// length from a path to get the key name back.
constexpr char16_t kKeyPrefix[] = u"/moov/meta/ilst['key:";

std::u16string KeyPath(std::u16string_view name) {
    return kKeyPrefix + std::u16string(name) + u"']";
}

// One entry of the keys box. An item's type is the entry's place in the list plus one, so the
// order of a list of these is part of the data.
struct Key {
    std::uint32_t space = bmff::Fcc("mdta");
    std::string name;
};

// Entries are u32 size, u32 space and the name, where the size counts its own 8 header bytes. A
// size below 8 or a name running past the payload ends the list, and the entries read so far are
// returned.
std::vector<Key> ReadKeys(const Box& keys) {
    std::vector<Key> out;
    if (!keys.loaded) return out;
    ByteCursor c(keys.payload);
    c.Skip(4);
    std::uint32_t count = c.U32BE();
    // Each entry takes at least 8 bytes, so a count the remaining payload cannot hold is refused
    // before the loop starts.
    if (c.Failed() || !CountFits(count, 8, c.Remaining())) return out;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t size = c.U32BE();
        if (c.Failed() || size < 8) break;
        Key key;
        key.space = c.U32BE();
        key.name = std::string(c.Text(size - 8));
        if (c.Failed()) break;
        out.push_back(std::move(key));
    }
    return out;
}

// The first 8 bytes are a zero version and flags word and the count, so an empty list gives 8 zero
// bytes. A key with a 5-byte name is written with size 13.
std::vector<std::uint8_t> WriteKeys(const std::vector<Key>& keys) {
    std::vector<std::uint8_t> out(8, 0);
    auto put32 = [&](std::uint32_t v, std::size_t at) {
        for (int i = 0; i < 4; ++i)
            out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    };
    put32(static_cast<std::uint32_t>(keys.size()), 4);
    for (const auto& k : keys) {
        std::size_t at = out.size();
        out.resize(at + 8);
        put32(static_cast<std::uint32_t>(8 + k.name.size()), at);
        put32(k.space, at + 4);
        out.insert(out.end(), k.name.begin(), k.name.end());
    }
    return out;
}

// The data atom to read and replace: the locale-0 one first, else the first.
const Box* ChosenData(const Box& item) {
    const Box* first = nullptr;
    for (const auto& c : item.children) {
        // The 8 bytes are the type and the locale. Callers skip past them without checking again,
        // so a shorter atom must not be returned from here.
        if (c.type != bmff::kData || !c.loaded || c.payload.size() < 8) continue;
        if (!first) first = &c;
        ByteCursor cur(c.payload);
        cur.Skip(4);
        if (cur.U32BE() == 0) return &c;
    }
    return first;
}

// The low 24 bits hold the type and the top byte is dropped, so the result compares directly with
// DataType. The payload must hold at least 4 bytes, which ChosenData ensures.
std::uint32_t DataTypeOf(const Box& data) {
    ByteCursor c(data.payload);
    return c.U32BE() & 0x00FFFFFFu;
}

Box MakeData(std::uint32_t type, std::uint32_t locale, const std::vector<std::uint8_t>& value) {
    std::vector<std::uint8_t> payload;
    for (int i = 0; i < 4; ++i)
        payload.push_back(static_cast<std::uint8_t>(type >> (24 - 8 * i)));
    for (int i = 0; i < 4; ++i)
        payload.push_back(static_cast<std::uint8_t>(locale >> (24 - 8 * i)));
    payload.insert(payload.end(), value.begin(), value.end());
    return Box::Leaf(bmff::kData, std::move(payload));
}

// Null also when a meta box exists but was not parsed into children. ApplyQuickTimeKeys then
// replaces such a box with a new one.
Box* MoovMeta(Box& moov) {
    Box* meta = moov.Child(bmff::kMeta);
    return meta && meta->container ? meta : nullptr;
}

Box NewQuickTimeMeta() {
    Box meta = Box::Container(bmff::kMeta);
    // QuickTime form: hdlr right after the header (readers of the keys expect it).
    std::vector<std::uint8_t> hdlr(25, 0);
    // The handler type sits after the version word and one more zero word, at offset 8. Twelve
    // reserved bytes and an empty name's terminator make up the 25.
    hdlr[8] = 'm', hdlr[9] = 'd', hdlr[10] = 't', hdlr[11] = 'a';
    meta.children.push_back(Box::Leaf(bmff::kHdlr, std::move(hdlr)));
    meta.children.push_back(Box::Leaf(bmff::kKeys, WriteKeys({})));
    meta.children.push_back(Box::Container(bmff::kIlst));
    return meta;
}

}  // namespace

void LoadQuickTimeKeys(const Box& moov, ipHostNs::MetadataObject* metadata) {
    const Box* meta = moov.Child(bmff::kMeta);
    if (!meta || !meta->container) return;
    const Box* keysBox = meta->Child(bmff::kKeys);
    const Box* ilst = meta->Child(bmff::kIlst);
    if (!keysBox || !ilst) return;
    auto keys = ReadKeys(*keysBox);
    for (const auto& item : ilst->children) {
        // Item types are 1-based: with 3 keys, types 1 to 3 have a name, and type 3 uses keys[2].
        if (item.type == 0 || item.type > keys.size()) continue;  // no such key: kept, unread
        const Box* data = ChosenData(item);
        if (!data) continue;
        std::vector<std::uint8_t> bytes(data->payload.begin() + 8, data->payload.end());
        metadata->Put(KeyPath(Utf16String(keys[item.type - 1].name)),
                      DecodeItem(DataTypeOf(*data), bytes));
    }
}

Status ApplyQuickTimeKeys(EditContext& edit, Box& moov) {
    auto changed = edit.Under(kKeyPrefix);
    // Returning here leaves a movie without key edits as it was; otherwise the code below would
    // add an empty meta box.
    if (changed.empty()) return Status::Ok();
    if (!MoovMeta(moov)) {
        RemoveChildren(moov, bmff::kMeta);
        moov.children.push_back(NewQuickTimeMeta());
    }
    Box& meta = *MoovMeta(moov);
    if (!meta.Child(bmff::kKeys)) meta.children.push_back(Box::Leaf(bmff::kKeys, WriteKeys({})));
    if (!meta.Child(bmff::kIlst)) meta.children.push_back(Box::Container(bmff::kIlst));
    // These references are taken only after the missing boxes were added, because adding a child
    // can move the ones already there.
    Box& keysBox = *meta.Child(bmff::kKeys);
    Box& ilst = *meta.Child(bmff::kIlst);
    if (!keysBox.loaded) return Status::Error("the keys box is too large to rewrite");
    auto keys = ReadKeys(keysBox);

    for (const auto& path : changed) {
        // Path: prefix + name + "']".
        std::u16string name = path.substr(std::char_traits<char16_t>::length(kKeyPrefix));
        // What follows the prefix must at least hold the closing "']". For example "title']"
        // becomes "title".
        if (name.size() < 2) continue;
        name.resize(name.size() - 2);
        std::string utf8 = Utf8String(name);
        auto keyIt =
            std::find_if(keys.begin(), keys.end(), [&](const Key& k) { return k.name == utf8; });
        auto value = edit.Now(path);
        if (!value) {
            // Removing a key that is not in the list needs no change.
            if (keyIt == keys.end()) continue;
            // Removing a key renumbers the later items.
            auto index = static_cast<std::uint32_t>(keyIt - keys.begin()) + 1;
            keys.erase(keyIt);
            ilst.children.erase(std::remove_if(ilst.children.begin(), ilst.children.end(),
                                               [&](const Box& b) { return b.type == index; }),
                                ilst.children.end());
            // Keys has already shrunk by one, so size() + 1 is the old count. Removing key 2 of 3
            // turns item 3 into item 2, while an item numbered above 3 had no key and keeps its
            // number.
            for (auto& item : ilst.children)
                if (item.type > index && item.type <= keys.size() + 1) --item.type;
            continue;
        }
        std::uint32_t index = 0;
        if (keyIt == keys.end()) {
            // A new key goes at the end so that the items already present keep their indexes. With
            // 3 keys before, the new one gets index 4.
            keys.push_back({bmff::Fcc("mdta"), utf8});
            index = static_cast<std::uint32_t>(keys.size());
        } else {
            index = static_cast<std::uint32_t>(keyIt - keys.begin()) + 1;
        }
        Box* item = nullptr;
        for (auto& b : ilst.children)
            if (b.type == index && b.container) item = &b;
        if (!item) {
            ilst.children.push_back(Box::Container(index));
            item = &ilst.children.back();
        }
        const Box* old = ChosenData(*item);
        // An existing value keeps its stored type, locale and width, so an integer held in 2 bytes
        // (a 10-byte payload) is first tried in 2 bytes again. Only a new item takes its type from
        // the value.
        std::uint32_t type = old ? DataTypeOf(*old) : DataTypeFor(*value);
        std::uint32_t locale = 0;
        std::size_t width = 0;
        if (old) {
            ByteCursor c(old->payload);
            c.Skip(4);
            locale = c.U32BE();
            width = old->payload.size() - 8;
        }
        auto bytes = EncodeItem(type, *value, width);
        if (!bytes && old) {
            // The stored type cannot hold the new value: it takes the value's own type.
            type = DataTypeFor(*value);
            bytes = EncodeItem(type, *value, 0);
        }
        if (!bytes) return Status::Error("cannot store " + Utf8String(path) + " as a key value");
        Box data = MakeData(type, locale, *bytes);
        // Replacing the atom in place keeps the item's other data atoms, such as those for other
        // locales.
        if (old) {
            *const_cast<Box*>(old) = std::move(data);
        } else {
            item->children.push_back(std::move(data));
        }
    }
    // The box is written once, after the whole loop, because additions and removals have been
    // changing both the list and the item numbers.
    keysBox.payload = WriteKeys(keys);
    edit.Take(kKeyPrefix);
    return Status::Ok();
}

}  // namespace ipFilesNs::movie
