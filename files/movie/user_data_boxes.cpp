// The user-data boxes of moov/udta the policy reads (3GPP loci and auth, the star rating urat,
// the ISO 6709 text ©xyz), and the other 3GPP text boxes (titl, dscp, cprt, perf, gnre, albm,
// kywd) so that they can be shown, changed and stripped. The other © texts and the meta/mdir
// items are user_data_texts.cpp's; every other udta box (XMP_, maker boxes, the zero
// terminator) is kept as it is.
#include <array>

#include "common/byte_cursor.h"
#include "movie/movie_model.h"
#include "movie/movie_values.h"
#include "movie/text_codec.h"

namespace ipFilesNs::movie {
namespace {

using bmff::Box;
using ipHostNs::Value;

constexpr char16_t kLoci[] = u"/moov/udta/loci";
constexpr char16_t kUrat[] = u"/moov/udta/urat";
constexpr char16_t kStarRating[] = u"/moov/udta/urat/StarRating";
constexpr char16_t kXyz[] = u"/moov/udta/\u00A9xyz";
// Three letters of five bits, each less 0x60: u is 0x15, n is 0x0E and d is 0x04, and 0x5400 +
// 0x1C0 + 4 makes 0x55C4.
constexpr std::uint16_t kUndetermined = 0x55C4;  // "und"

// The 3GPP boxes of one string: version and flags, a language, the string (an album title may
// be followed by a track number, kept as it is).
constexpr const char* kTextBoxes[] = {"titl", "dscp", "cprt", "perf", "auth", "gnre", "albm"};
// Kept out of kTextBoxes because a count and sized entries follow its language, which ApplyTextBox
// would not lay out.
constexpr char kKeywordBox[] = "kywd";

// The name must have four characters. Going through unsigned char keeps a byte above 0x7F from
// being sign-extended over the others; "titl" gives 0x7469746C.
bmff::FourCC FourCCOf(const char* name) {
    return (bmff::FourCC{static_cast<unsigned char>(name[0])} << 24) |
           (bmff::FourCC{static_cast<unsigned char>(name[1])} << 16) |
           (bmff::FourCC{static_cast<unsigned char>(name[2])} << 8) |
           bmff::FourCC{static_cast<unsigned char>(name[3])};
}

std::u16string UserDataPath(const char* name) {
    std::u16string path = u"/moov/udta/";
    // Widens byte by byte, which is right for ASCII names only; the path with the © sign is a
    // constant of its own for that reason.
    for (const char* c = name; *c; ++c)
        path.push_back(static_cast<char16_t>(*c));
    return path;
}

std::u16string Field(std::u16string_view name) {
    return std::u16string(kLoci) + u"/" + std::u16string(name);
}

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v >> 16);
    Put16(out, v & 0xFFFF);
}

// A NUL-terminated string of a 3GPP box: UTF-8, or UTF-16 after a byte-order mark. nullopt
// when the terminator is missing.
std::optional<std::u16string> ReadBoxString(ByteCursor& c, bool* utf16) {
    // Works on a view of what is left, so the cursor moves only once a terminator is found; on
    // nullopt it stays where it was.
    auto rest = c.Bytes().subspan(c.Position(), c.Remaining());
    if (rest.size() >= 2 &&
        ((rest[0] == 0xFE && rest[1] == 0xFF) || (rest[0] == 0xFF && rest[1] == 0xFE))) {
        bool little = rest[0] == 0xFF;
        // Steps by whole units after the mark. Zero bytes that straddle two units do not end the
        // text: U+0100 U+0041 is 01 00 00 41, with a zero pair in the middle.
        for (std::size_t i = 2; i + 1 < rest.size(); i += 2) {
            if (rest[i] == 0 && rest[i + 1] == 0) {
                std::vector<std::uint8_t> units(rest.begin() + 2,
                                                rest.begin() + static_cast<std::ptrdiff_t>(i));
                // FromUtf16BE expects big-endian units, so little-endian ones are swapped in a
                // copy and the payload stays untouched.
                if (little)
                    for (std::size_t k = 0; k + 1 < units.size(); k += 2)
                        std::swap(units[k], units[k + 1]);
                // The index counts from the start of the view, mark included, so i + 2 takes the
                // cursor past mark, text and terminator.
                c.Skip(i + 2);
                if (utf16) *utf16 = true;
                return FromUtf16BE(units);
            }
        }
        return std::nullopt;
    }
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == 0) {
            auto text = FromUtf8(rest.subspan(0, i));
            c.Skip(i + 1);
            if (utf16) *utf16 = false;
            return text;
        }
    }
    return std::nullopt;
}

// The UTF-16 form is written big-endian with its mark, so a string read as little-endian keeps its
// text but changes its byte order.
void WriteBoxString(std::vector<std::uint8_t>& out, std::u16string_view text, bool utf16) {
    if (utf16) {
        out.push_back(0xFE);
        out.push_back(0xFF);
        auto b = ToUtf16BE(text);
        out.insert(out.end(), b.begin(), b.end());
        out.push_back(0);
        out.push_back(0);
    } else {
        auto b = ToUtf8(text);
        out.insert(out.end(), b.begin(), b.end());
        out.push_back(0);
    }
}

// The box's fields as stored. The three coordinates are raw 32-bit words without scaling, and the
// Utf16 flags remember each string's encoding so that a rewrite keeps it. The defaults describe a
// new box.
struct Loci {
    std::uint8_t version = 0;
    std::uint32_t flags = 0;
    std::uint16_t language = kUndetermined;
    std::u16string name;
    bool nameUtf16 = false;
    std::uint8_t role = 0;
    std::uint32_t longitude = 0, latitude = 0, altitude = 0;
    std::u16string body;
    bool bodyUtf16 = false;
    std::u16string notes;
    bool notesUtf16 = false;
};

// Fields are read in stored order, since the place of each one after the name depends on where the
// string before it ended. SerializeLoci must keep the same order.
std::optional<Loci> ParseLoci(const std::vector<std::uint8_t>& payload) {
    ByteCursor c(payload);
    Loci l;
    l.version = c.U8();
    l.flags = c.U24BE();
    l.language = c.U16BE();
    auto name = ReadBoxString(c, &l.nameUtf16);
    if (!name) return std::nullopt;
    l.name = *name;
    l.role = c.U8();
    l.longitude = c.U32BE();
    l.latitude = c.U32BE();
    l.altitude = c.U32BE();
    // One check covers the role and the three coordinates, whose reads return no status of their
    // own.
    if (c.Failed()) return std::nullopt;
    auto body = ReadBoxString(c, &l.bodyUtf16);
    if (!body) return std::nullopt;
    l.body = *body;
    auto notes = ReadBoxString(c, &l.notesUtf16);
    if (!notes) return std::nullopt;
    l.notes = *notes;
    return l;
}

std::vector<std::uint8_t> SerializeLoci(const Loci& l) {
    std::vector<std::uint8_t> out;
    out.push_back(l.version);
    // Flags take 24 bits, the top byte here and the low 16 next: 0x010203 becomes 01 02 03.
    out.push_back(static_cast<std::uint8_t>(l.flags >> 16));
    Put16(out, l.flags & 0xFFFF);
    Put16(out, l.language);
    WriteBoxString(out, l.name, l.nameUtf16);
    out.push_back(l.role);
    Put32(out, l.longitude);
    Put32(out, l.latitude);
    Put32(out, l.altitude);
    WriteBoxString(out, l.body, l.bodyUtf16);
    WriteBoxString(out, l.notes, l.notesUtf16);
    return out;
}

// ©xyz and the other © text boxes: u16 length, u16 language, text.
struct IsoText {
    // Used for a new box; ApplyXyz replaces it with the language of an old box that can be parsed.
    std::uint16_t language = 0x15C7;
    std::u16string text;
};

std::optional<IsoText> ParseIsoText(const std::vector<std::uint8_t>& payload) {
    ByteCursor c(payload);
    std::uint16_t length = c.U16BE();
    IsoText t;
    t.language = c.U16BE();
    // Takes exactly the stated number of bytes; what follows them in the payload is not part of
    // the text.
    auto bytes = c.Span(length);
    if (c.Failed()) return std::nullopt;  // length past the box: value unreadable, box kept
    t.text = FromUtf8(bytes);
    return t;
}

const Box* Udta(const Box& moov) {
    const Box* udta = moov.Child(bmff::kUdta);
    return udta && udta->container ? udta : nullptr;
}

// Accepts a null parent, so callers can pass the result of Udta straight on. A child that is not
// loaded counts as absent, since its payload is not there to read.
const Box* LoadedChild(const Box* parent, bmff::FourCC type) {
    if (!parent) return nullptr;
    const Box* b = parent->Child(type);
    return b && b->loaded ? b : nullptr;
}

// The box is handled as a whole under its group path. If no property is left below that path the
// box goes; otherwise it is built again from the old fields overlaid with the present ones.
Status ApplyLoci(EditContext& edit, Box& moov) {
    if (!edit.Take(kLoci)) return Status::Ok();
    const bool any = edit.now.Contains(kLoci);
    Box& udta = UserDataOf(moov);
    if (!any) {
        RemoveChildren(udta, bmff::kLoci);
        return Status::Ok();
    }
    // Starts from the defaults, then takes the old box if it parses. A field without a property
    // thus keeps its old value, or the default in a new box.
    Loci l;
    if (const Box* old = LoadedChild(&udta, bmff::kLoci))
        if (auto parsed = ParseLoci(old->payload)) l = *parsed;
    auto integer = [&](std::u16string_view name, auto* out) -> Status {
        auto v = edit.Now(Field(name));
        if (!v) return Status::Ok();
        auto n = IntegerOf(*v);
        if (!n) return Status::Error("cannot store " + Utf8String(Field(name)) + ": not a number");
        *out = static_cast<std::remove_pointer_t<decltype(out)>>(*n);
        return Status::Ok();
    };
    auto text = [&](std::u16string_view name, std::u16string* out) -> Status {
        auto v = edit.Now(Field(name));
        if (!v) return Status::Ok();
        auto t = TextOf(*v);
        if (!t) return Status::Error("cannot store " + Utf8String(Field(name)) + ": not text");
        *out = *t;
        return Status::Ok();
    };
    // The list runs all ten conversions before the loop looks at the first status, and the first
    // failure in list order is returned. They fill only the local copy, so the box is unchanged
    // after an error.
    for (Status s : {integer(u"Version", &l.version), integer(u"Flags", &l.flags),
                     integer(u"Language", &l.language), text(u"Name", &l.name),
                     integer(u"Role", &l.role), integer(u"Longitude", &l.longitude),
                     integer(u"Latitude", &l.latitude), integer(u"Altitude", &l.altitude),
                     text(u"Astronomical_body", &l.body), text(u"Additional_notes", &l.notes)})
        if (!s.ok()) return s;
    l.flags &= 0xFFFFFF;
    PutChild(udta, Box::Leaf(bmff::kLoci, SerializeLoci(l)));
    return Status::Ok();
}

Status ApplyRating(EditContext& edit, Box& moov) {
    if (!edit.Take(kUrat)) return Status::Ok();
    Box& udta = UserDataOf(moov);
    auto v = edit.Now(kStarRating);
    if (!v) {
        RemoveChildren(udta, bmff::kUrat);
        return Status::Ok();
    }
    auto n = IntegerOf(*v);
    if (!n) return Status::Error("cannot store /moov/udta/urat/StarRating: not a number");
    // A new box is eight zero bytes with the rating in the last one, the byte LoadUserData
    // reports. An old payload is copied whole, so its other bytes stay, also those beyond the
    // eighth.
    std::vector<std::uint8_t> payload(8, 0);
    if (const Box* old = LoadedChild(&udta, bmff::kUrat); old && old->payload.size() >= 8)
        payload = old->payload;
    payload[7] = static_cast<std::uint8_t>(*n);
    PutChild(udta, Box::Leaf(bmff::kUrat, std::move(payload)));
    return Status::Ok();
}

Status ApplyXyz(EditContext& edit, Box& moov) {
    if (!edit.Take(kXyz)) return Status::Ok();
    Box& udta = UserDataOf(moov);
    auto v = edit.Now(kXyz);
    if (!v) {
        RemoveChildren(udta, bmff::kXyz);
        return Status::Ok();
    }
    auto text = TextOf(*v);
    if (!text) return Status::Error("cannot store /moov/udta/\xC2\xA9xyz: not text");
    IsoText t;
    if (const Box* old = LoadedChild(&udta, bmff::kXyz))
        if (auto parsed = ParseIsoText(old->payload)) t.language = parsed->language;
    auto bytes = ToUtf8(*text);
    // The limit comes from the 16-bit length field and counts UTF-8 bytes, not characters: "°"
    // takes two.
    if (bytes.size() > 0xFFFF) return Status::Error("the \xC2\xA9xyz text is too long");
    std::vector<std::uint8_t> payload;
    Put16(payload, static_cast<std::uint32_t>(bytes.size()));
    Put16(payload, t.language);
    payload.insert(payload.end(), bytes.begin(), bytes.end());
    PutChild(udta, Box::Leaf(bmff::kXyz, std::move(payload)));
    return Status::Ok();
}

Status ApplyTextBox(EditContext& edit, Box& moov, const char* name) {
    const std::u16string path = UserDataPath(name);
    if (!edit.Take(path)) return Status::Ok();
    const bmff::FourCC type = FourCCOf(name);
    Box& udta = UserDataOf(moov);
    auto v = edit.Now(path);
    if (!v) {
        RemoveChildren(udta, type);
        return Status::Ok();
    }
    auto text = TextOf(*v);
    if (!text) return Status::Error("cannot store " + Utf8String(path) + ": not text");
    std::vector<std::uint8_t> payload(4, 0);
    std::uint16_t language = kUndetermined;
    bool utf16 = false;
    std::vector<std::uint8_t> trailer;
    // Six bytes are the version, flags and language. From an old box these are kept along with the
    // string's encoding and whatever follows its terminator, such as an album's track number. If
    // the old string has no terminator, there is no trailer to find and the new text is written as
    // UTF-8.
    if (const Box* old = LoadedChild(&udta, type); old && old->payload.size() >= 6) {
        ByteCursor c(old->payload);
        payload.assign(old->payload.begin(), old->payload.begin() + 4);
        c.Skip(4);
        language = c.U16BE();
        if (ReadBoxString(c, &utf16))
            trailer.assign(old->payload.begin() + static_cast<std::ptrdiff_t>(c.Position()),
                           old->payload.end());
    }
    Put16(payload, language);
    WriteBoxString(payload, *text, utf16);
    payload.insert(payload.end(), trailer.begin(), trailer.end());
    PutChild(udta, Box::Leaf(type, std::move(payload)));
    return Status::Ok();
}

// kywd: version and flags, a language, a count, then (size, string) pairs. Read as one text of
// keywords separated by "; "; it can be removed, not rewritten.
std::optional<std::u16string> ParseKeywords(const std::vector<std::uint8_t>& payload) {
    ByteCursor c(payload);
    // Skips version and flags (4) and the language (2) to reach the count.
    c.Skip(6);
    const std::uint8_t count = c.U8();
    if (c.Failed()) return std::nullopt;
    std::u16string joined;
    for (std::uint8_t i = 0; i < count; ++i) {
        const std::uint8_t size = c.U8();
        auto entry = c.Span(size);
        if (c.Failed()) return std::nullopt;
        // A cursor over this entry alone keeps a keyword without a terminator from running into
        // the next one; the box is then not reported at all.
        ByteCursor one(entry);
        auto text = ReadBoxString(one, nullptr);
        if (!text) return std::nullopt;
        // Two entries "a" and "b" give "a; b". The join cannot be undone reliably, because a
        // keyword may contain the separator itself.
        if (!joined.empty()) joined += u"; ";
        joined += *text;
    }
    return joined;
}

Status ApplyKeywordBox(EditContext& edit, Box& moov) {
    const std::u16string path = UserDataPath(kKeywordBox);
    if (!edit.Take(path)) return Status::Ok();
    if (edit.now.Contains(path))
        return Status::Error("cannot store " + Utf8String(path) +
                             ": the 3GPP keyword box can only be removed");
    RemoveChildren(UserDataOf(moov), FourCCOf(kKeywordBox));
    return Status::Ok();
}

}  // namespace

// Only a loci box that cannot be parsed fails the load. The other boxes are passed over when they
// are too short or have no terminator, and their properties are simply missing.
Status LoadUserData(const Box& moov, ipHostNs::MetadataObject* metadata) {
    const Box* udta = Udta(moov);
    if (const Box* loci = LoadedChild(udta, bmff::kLoci)) {
        auto l = ParseLoci(loci->payload);
        if (!l)
            return Status::Error(
                "box /moov/udta/loci: a string has no terminator or the box is short");
        {
            metadata->Put(Field(u"Version"), Value::UInt8(l->version));
            metadata->Put(Field(u"Flags"), Value::UInt32(l->flags));
            metadata->Put(Field(u"Language"), Value::UInt16(l->language));
            metadata->Put(Field(u"Name"), Value::String(l->name));
            metadata->Put(Field(u"Role"), Value::UInt8(l->role));
            metadata->Put(Field(u"Longitude"), Value::UInt32(l->longitude));
            metadata->Put(Field(u"Latitude"), Value::UInt32(l->latitude));
            metadata->Put(Field(u"Altitude"), Value::UInt32(l->altitude));
            metadata->Put(Field(u"Astronomical_body"), Value::String(l->body));
            metadata->Put(Field(u"Additional_notes"), Value::String(l->notes));
        }
    }
    if (const Box* urat = LoadedChild(udta, bmff::kUrat); urat && urat->payload.size() >= 8)
        metadata->Put(kStarRating, Value::UInt8(urat->payload[7]));
    if (const Box* xyz = LoadedChild(udta, bmff::kXyz))
        if (auto t = ParseIsoText(xyz->payload)) metadata->Put(kXyz, Value::String(t->text));
    for (const char* name : kTextBoxes) {
        const Box* box = LoadedChild(udta, FourCCOf(name));
        // Shorter than version, flags and language together, so there is no place for a string.
        if (!box || box->payload.size() < 6) continue;
        ByteCursor c(box->payload);
        c.Skip(6);
        if (auto text = ReadBoxString(c, nullptr))
            metadata->Put(UserDataPath(name), Value::String(*text));
    }
    if (const Box* kywd = LoadedChild(udta, FourCCOf(kKeywordBox)))
        if (auto joined = ParseKeywords(kywd->payload))
            metadata->Put(UserDataPath(kKeywordBox), Value::String(*joined));
    return Status::Ok();
}

// Applies the edits box by box and stops at the first error. Boxes changed before it stay changed
// in moov, so after a failure the tree must not be taken as the old one.
Status ApplyUserData(EditContext& edit, Box& moov) {
    for (auto apply : {ApplyLoci, ApplyRating, ApplyXyz, ApplyKeywordBox}) {
        Status s = apply(edit, moov);
        if (!s.ok()) return s;
    }
    for (const char* name : kTextBoxes) {
        Status s = ApplyTextBox(edit, moov, name);
        if (!s.ok()) return s;
    }
    return Status::Ok();
}

}  // namespace ipFilesNs::movie
