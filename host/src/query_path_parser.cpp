/*
 * Turns a query path into an object whose components a caller can inspect one by one: kind,
 * numeric id, instance index, name, prefix and full text. ParsePath has ParseQueryPath validate
 * and canonicalise the path, then walks the written path and the canonical key side by side: the
 * key supplies the texts, while only the written form tells "[0]name" from "name". Classify sorts
 * each component, and ParsedQueryPath copies the results into storage of its own. Until that copy
 * the parts are views into the caller's text or per-thread scratch, so the order of the steps
 * matters.
 */
#include "meridel_host/query_path_parser.h"

#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "alias_table.h"
#include "guarded.h"
#include "host_object.h"
#include "meridel/identifiers.h"
#include "meridel_host/reference_host.h"
#include "query_path.h"

namespace ipHostNs {

namespace {

// Must equal the prefix ParseQueryPath removes. If it stayed on the written path, "@[1:1],/ifd"
// would split into two parts against one in the key and be refused.
constexpr std::u16string_view kRuleSelector = u"@[1:1],";
constexpr std::uint32_t kJpegFamily = 0x200;

struct SegmentName {
    std::u16string_view name;
    std::uint32_t marker;
};

// The JPEG segments the host names; any other marker is addressed as "{uint=0xFFxx}".
constexpr SegmentName kSegments[] = {
    {u"soi", 0xFFD8},   {u"eoi", 0xFFD9},   {u"sof", 0xFFC0},   {u"dht", 0xFFC4},
    {u"dqt", 0xFFDB},   {u"dri", 0xFFDD},   {u"sos", 0xFFDA},   {u"com", 0xFFFE},
    {u"app0", 0xFFE0},  {u"app1", 0xFFE1},  {u"app2", 0xFFE2},  {u"app3", 0xFFE3},
    {u"app4", 0xFFE4},  {u"app5", 0xFFE5},  {u"app6", 0xFFE6},  {u"app7", 0xFFE7},
    {u"app8", 0xFFE8},  {u"app9", 0xFFE9},  {u"app10", 0xFFEA}, {u"app11", 0xFFEB},
    {u"app12", 0xFFEC}, {u"app13", 0xFFED}, {u"app14", 0xFFEE}, {u"app15", 0xFFEF},
};

// The match is exact, case included: "app1" gives 0xFFE1, "APP1" gives 0. Zero can mean "no
// segment" because no table entry has it.
std::uint32_t SegmentMarker(std::u16string_view name) {
    for (const SegmentName& s : kSegments) {
        if (s.name == name) return s.marker;
    }
    return 0;
}

// 0xFF00 and 0xFFFF are left out: in a JPEG stream the first is an escaped data byte and the
// second is fill, not a marker.
bool IsMarkerNumber(std::uint32_t number) {
    return number >= 0xFF01 && number <= 0xFFFE;
}

// Splits a path at "/" outside quoted keys ("['a/b']"); a trailing "/" adds no component.
void SplitComponents(std::u16string_view path, std::vector<std::u16string_view>& out) {
    out.clear();
    // The leading "/" is optional, so "ifd" and "/ifd" split alike; "/" alone, the root, gives no
    // components.
    std::size_t pos = !path.empty() && path[0] == u'/' ? 1 : 0;
    while (pos < path.size()) {
        std::size_t end = ComponentEnd(path, pos);
        // Without this, end + 1 would wrap from npos to 0 and the loop would start over for ever.
        if (end == std::u16string_view::npos) end = path.size();
        out.push_back(path.substr(pos, end - pos));
        pos = end + 1;
    }
}

// The instance number written before a component's name ("[1]ifd"), or -1. Advances past it.
std::int32_t TakeLeadingIndex(std::u16string_view& component) {
    if (component.size() < 3 || component[0] != u'[' || component[1] == u'\'') return -1;
    const std::size_t close = component.find(u']');
    if (close == std::u16string_view::npos || close == 1) return -1;
    std::int64_t value = 0;
    for (std::size_t i = 1; i < close; ++i) {
        if (component[i] < u'0' || component[i] > u'9') return -1;
        value = value * 10 + (component[i] - u'0');
        // Checked after each digit, so the 64-bit sum cannot overflow and the result fits the
        // signed return type.
        if (value > 0x7FFFFFFF) return -1;
    }
    // Reached only on success: whenever -1 is returned, component is unchanged.
    component.remove_prefix(close + 1);
    return static_cast<std::int32_t>(value);
}

// The views point into the text given to Classify and own nothing. An index of -1 means that none
// was written, which differs from the 0 of "[0]ifd".
struct ComponentFields {
    std::uint32_t kind = kComponentNode;
    std::int32_t index = -1;
    std::uint32_t id = 0;
    std::u16string_view name;
    std::u16string_view prefix;
    std::u16string_view text;
};

// Classifies one canonical component (its index already taken off).
ComponentFields Classify(std::u16string_view body, bool topOfJpeg) {
    ComponentFields f;
    f.text = body;
    f.name = body;
    if (!body.empty() && body[0] == u'{') {
        std::uint32_t number = 0;
        if (TagNumber(body, number)) {
            f.id = number;
            // Only the first component of a JPEG path can be a segment: there "{uint=0xffe1}" gets
            // the same kind and id as "app1", while further down it is a tag with that number.
            f.kind = topOfJpeg && IsMarkerNumber(number) ? kComponentSegment : kComponentTag;
        }
        return f;
    }
    if (!body.empty() && body[0] == u'<') {
        f.kind = kComponentXmp;
        const std::size_t close = body.find(u'>');
        // "<xmpbag>dc:subject" gives the prefix "dc" and the name "subject"; without a colon the
        // prefix stays empty. The marker remains visible in text.
        std::u16string_view qualified =
            close == std::u16string_view::npos ? body : body.substr(close + 1);
        const std::size_t colon = qualified.find(u':');
        if (colon != std::u16string_view::npos) {
            f.prefix = qualified.substr(0, colon);
            qualified.remove_prefix(colon + 1);
        }
        f.name = qualified;
        return f;
    }
    // Tested before the colon, since a quoted key may hold one: "ilst['key:abc']" must give the
    // name "ilst" and not be split inside its key.
    if (const std::size_t key = body.find(u"['"); key != std::u16string_view::npos) {
        f.kind = kComponentKeyedItem;
        f.name = body.substr(0, key);
        return f;
    }
    if (const std::size_t colon = body.find(u':'); colon != std::u16string_view::npos) {
        f.kind = kComponentXmp;
        f.prefix = body.substr(0, colon);
        f.name = body.substr(colon + 1);
        return f;
    }
    if (topOfJpeg) {
        if (const std::uint32_t marker = SegmentMarker(body); marker != 0) {
            f.kind = kComponentSegment;
            f.id = marker;
        }
    }
    return f;
}

class PathComponent final : public CipPathComponent_i {
  public:
    PathComponent(const ComponentFields& f, const std::uint32_t* qualifiers,
                  std::uint32_t qualifierCount, const char16_t* name, const char16_t* prefix,
                  const char16_t* text)
        : kind_(f.kind),
          index_(f.index),
          id_(f.id),
          qualifiers_(qualifiers),
          qualifierCount_(qualifierCount),
          name_(name),
          prefix_(prefix),
          text_(text) {}
    virtual ~PathComponent() = default;

    HOST_UNUSED_SLOT(0)
    std::uint32_t GetKind() override { return kind_; }
    std::uint32_t GetQualifierCount() override { return qualifierCount_; }
    std::uint32_t GetQualifier(std::uint32_t index) override {
        // 0 is also a real qualifier, as in "ifd[0]", so only GetQualifierCount tells a missing
        // one from it.
        return index < qualifierCount_ ? qualifiers_[index] : 0;
    }
    std::int32_t GetIndex() override { return index_; }
    std::uint32_t GetId() override { return id_; }
    HOST_UNUSED_SLOT(6)
    const char16_t* GetName() override { return name_; }
    const char16_t* GetPrefix() override { return prefix_; }
    const char16_t* GetText() override { return text_; }

  private:
    std::uint32_t kind_;
    std::int32_t index_;
    std::uint32_t id_;
    const std::uint32_t* qualifiers_;
    std::uint32_t qualifierCount_;
    const char16_t* name_;
    const char16_t* prefix_;
    const char16_t* text_;
};

// The components of one path. Their strings live in one buffer of NUL-terminated texts, built
// once, so the pointers the components hand out stay valid for the object's lifetime.
class ParsedQueryPath final : public HostObject<CipParsedPath_i> {
  public:
    ParsedQueryPath(const std::vector<ComponentFields>& fields,
                    const std::vector<std::uint32_t>& elements)
        : elements_(elements) {
        std::size_t size = 0;
        for (const ComponentFields& f : fields) {
            // Three texts and a NUL for each: the tag "{uint=0x0112}" is both name and text and
            // has no prefix, so it takes 13 + 0 + 13 + 3 = 29 units.
            size += f.name.size() + f.prefix.size() + f.text.size() + 3;
        }
        // Reserved in full, so the texts never move once their addresses are handed out.
        strings_.reserve(size);
        components_.reserve(fields.size());
        auto store = [this](std::u16string_view text) {
            // Taken before the append, this is where the text will start. An empty text still gets
            // its NUL, so a missing prefix reads as "" and not as null.
            const char16_t* at = strings_.data() + strings_.size();
            strings_.append(text);
            strings_.push_back(u'\0');
            return at;
        };
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const ComponentFields& f = fields[i];
            // Element selectors may only end a path, so they become the qualifiers of the last
            // component: "/ifd/{uint=0x0112}[2]" gives the tag one qualifier, 2.
            const bool last = i + 1 == fields.size();
            const char16_t* name = store(f.name);
            const char16_t* prefix = store(f.prefix);
            const char16_t* text = store(f.text);
            components_.emplace_back(f, elements_.data(),
                                     last ? static_cast<std::uint32_t>(elements_.size()) : 0, name,
                                     prefix, text);
        }
    }

    CipResult QueryInterface(const CipGuid& iid, void** out) override {
        return AnswerInterface(iid, out);
    }

    std::uint32_t GetComponentCount() override {
        return static_cast<std::uint32_t>(components_.size());
    }
    CipPathComponent_i* GetComponent(std::uint32_t index) override {
        // No reference is added; the pointer is good only while this object lives.
        return index < components_.size() ? &components_[index] : nullptr;
    }

    HOST_UNUSED_SLOT(3)
    HOST_UNUSED_SLOT(4)
    HOST_UNUSED_SLOT(5)
    HOST_UNUSED_SLOT(6)
    HOST_UNUSED_SLOT(7)
    HOST_UNUSED_SLOT(8)
    HOST_UNUSED_SLOT(9)
    HOST_UNUSED_SLOT(10)
    HOST_UNUSED_SLOT(11)
    HOST_UNUSED_SLOT(12)
    HOST_UNUSED_SLOT(13)
    HOST_UNUSED_SLOT(15)
    HOST_UNUSED_SLOT(16)
    HOST_UNUSED_SLOT(17)

  private:
    // The components keep raw pointers into elements_ and strings_, so neither may change after
    // the constructor.
    std::vector<std::uint32_t> elements_;
    std::u16string strings_;
    std::vector<PathComponent> components_;
};

class QueryPathParser final : public HostObject<CipQueryPathParser_i> {
  public:
    CipResult QueryInterface(const CipGuid& iid, void** out) override {
        return AnswerInterface(iid, out, &cip::kIidQueryPathParser);
    }

    CipResult ParsePath(const char16_t* path, CipParsedPath_i** out, std::uint32_t format,
                        std::uint32_t) override {
        if (path == nullptr || out == nullptr) return kHostNullArgument;
        *out = nullptr;
        // Parse can throw when its vectors or strings grow, hence the call through Guarded. It
        // sets the result last, so a failure leaves the null stored above.
        return Guarded([&] { return Parse(path, format, out); });
    }

    HOST_UNUSED_SLOT(3)
    HOST_UNUSED_SLOT(4)

  private:
    // Working storage of one thread's parses, kept between calls so that a walk parsing a path
    // per node does not allocate it again each time.
    struct Scratch {
        // May refer to the caller's path instead of its own buffer, so the views kept here are
        // stale once Parse returns; each call refills them before reading.
        ipHostNs::ParsedPath canonical;
        std::vector<std::u16string_view> written;
        std::vector<std::u16string_view> keyParts;
        std::vector<std::u16string_view> locationParts;
        std::vector<ComponentFields> fields;
    };

    static CipResult Parse(std::u16string_view path, std::uint32_t format, CipParsedPath_i** out) {
        thread_local Scratch scratch;
        Scratch& s = scratch;
        // The host's own parse decides validity and gives the canonical components.
        if (!ParseQueryPath(path, format, s.canonical)) return kHostInvalidPath;
        if (path.starts_with(kRuleSelector)) path.remove_prefix(kRuleSelector.size());
        SplitComponents(path, s.written);
        SplitComponents(s.canonical.key(), s.keyParts);

        // The canonical key drops "[0]", so indexes are read from the path as written; an
        // alias stands for the components of its location, indexes included.
        s.fields.clear();
        const bool jpeg = (format & 0xFF00) == kJpegFamily;
        for (std::u16string_view part : s.written) {
            std::size_t spans = 1;
            std::int32_t writtenIndex = -1;
            bool fromAlias = false;
            if (part.starts_with(u"$(")) {
                // "$(IFD)" has 6 units, so this takes the 3 after "$(". ParseQueryPath has already
                // checked the closing ")".
                const auto location = AliasLocation(part.substr(2, part.size() - 3), format);
                if (!location) return kHostInvalidPath;
                SplitComponents(*location, s.locationParts);
                spans = s.locationParts.size();
                fromAlias = true;
            } else {
                writtenIndex = TakeLeadingIndex(part);
            }
            // One written part covers one key part, an alias as many as its location has. For
            // JPEG, "/$(IFD)/{ushort=274}" has two written parts and the key
            // "/app1/ifd/{uint=0x0112}" three: the alias yields app1 and ifd, the tag the third.
            for (std::size_t k = 0; k < spans; ++k) {
                if (s.fields.size() >= s.keyParts.size()) return kHostInvalidPath;
                std::u16string_view body = s.keyParts[s.fields.size()];
                const std::int32_t canonicalIndex = TakeLeadingIndex(body);
                ComponentFields f = Classify(body, jpeg && s.fields.empty());
                // For "[0]ifd" the key holds just "ifd", so canonicalIndex is -1 and the written 0
                // is kept.
                f.index = fromAlias ? canonicalIndex : writtenIndex;
                s.fields.push_back(f);
            }
        }
        // Key parts left over mean that the two splits disagree, and the indexes could then belong
        // to the wrong components.
        if (s.fields.size() != s.keyParts.size()) return kHostInvalidPath;

        // nothrow covers only the object's own memory; the containers filled in its constructor
        // can still throw.
        auto* parsed = new (std::nothrow) ParsedQueryPath(s.fields, s.canonical.elements);
        if (parsed == nullptr) return kHostOutOfMemory;
        *out = parsed;
        return CipResult{0};
    }
};

}  // namespace

CipResult CreateQueryPathParser(const CipGuid& iid, void** out) {
    if (out == nullptr) return kHostNullArgument;
    *out = nullptr;
    auto* parser = new (std::nothrow) QueryPathParser;
    if (parser == nullptr) return kHostOutOfMemory;
    const CipResult rc = parser->QueryInterface(iid, out);
    // Gives up the creating reference whether or not the query succeeded, so only a reference
    // handed out through out keeps the parser alive.
    parser->Release();
    return rc;
}

}  // namespace ipHostNs
