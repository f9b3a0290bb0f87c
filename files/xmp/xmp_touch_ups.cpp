/*
 * Rewrites a parsed XMP property tree in place, with TouchUp as the only entry point. It first
 * completes a GPS time stamp and wraps a simple exif UserComment, then turns simple dc values into
 * arrays, and only after that repairs language alternatives, because RepairAltText ignores
 * anything that is not yet an array. The instance ID comes last and depends on none of the other
 * steps. Each node's option bits must stay in step with its qualifiers and children, so the
 * helpers change them together.
 */
#include "xmp/xmp_touch_ups.h"

#include <algorithm>
#include <string>

namespace ipFilesNs::xmpRead {
namespace {

// Returns the first match, or null. The pointer leads into node->children, so adding to or
// replacing that list invalidates it.
PropNode* FindChild(PropNode* node, std::string_view uri, std::string_view local) {
    for (auto& c : node->children)
        if (c.Is(uri, local)) return &c;
    return nullptr;
}

PropNode MakeLang(const char* lang) {
    PropNode q;
    q.uri = std::string(kXmlNs);
    q.local = "lang";
    q.name = "xml:lang";
    q.value = lang;
    q.options = kIsQualifier;
    return q;
}

// An item that already has a language keeps it. Otherwise the language goes in front of the other
// qualifiers, and both flags are set so that later kHasLang tests see it.
void GiveDefaultLang(PropNode* item) {
    if (item->options & kHasLang) return;
    item->qualifiers.insert(item->qualifiers.begin(), MakeLang("x-default"));
    item->options |= kHasQualifiers | kHasLang;
}

// A simple value made the one item of an array of the given form.
void MakeArray(PropNode* prop, std::uint32_t form) {
    // The property keeps its own name and becomes the container, while its value, options and
    // qualifiers move down to the item. A simple dc:title "Sea" becomes a title array whose single
    // "[]" item holds "Sea".
    PropNode item;
    item.name = "[]";
    item.uri = std::string(kRdfNs);
    item.local = "li";
    item.value = std::move(prop->value);
    // Must be copied before prop->options is overwritten with the form below, or the item would
    // lose its qualifier and language flags.
    item.options = prop->options;
    item.qualifiers = std::move(prop->qualifiers);
    if (form & kAltText) GiveDefaultLang(&item);
    prop->value.clear();
    prop->qualifiers.clear();
    prop->options = form;
    prop->children.clear();
    prop->children.push_back(std::move(item));
}

void NormalizeDcArrays(PropNode* dc) {
    for (auto& prop : dc->children) {
        // Only simple values are wrapped; a property that is already an array or a structure keeps
        // its shape here.
        if (prop.options & kComposite) continue;
        const std::string& n = prop.local;
        // Zero stands for a name outside the lists below, whose value stays simple.
        std::uint32_t form = 0;
        if (n == "creator" || n == "date") {
            form = kArray | kOrdered;
        } else if (n == "description" || n == "rights" || n == "title") {
            form = kArrayForms;
        } else if (n == "contributor" || n == "language" || n == "publisher" || n == "relation" ||
                   n == "subject" || n == "type") {
            form = kArray;
        }
        if (form != 0) MakeArray(&prop, form);
    }
    // The keywords are an unordered array whatever form the packet gave them.
    if (PropNode* subject = FindChild(dc, kDcNs, "subject"); subject && (subject->options & kArray))
        subject->options &= ~(kOrdered | kAlternate | kAltText);
}

void RepairAltText(PropTree* tree, std::string_view uri, std::string_view local) {
    PropNode* schema = tree->SchemaNode(std::string(uri), false);
    if (!schema) return;
    PropNode* array = FindChild(schema, uri, local);
    // An array already marked as alt text is left alone, items included, as is a property that is
    // not an array.
    if (!array || (array->options & kAltText) || !(array->options & kArray)) return;
    array->options |= kOrdered | kAlternate | kAltText;
    // Structures and empty texts without a language go; other texts get "x-repair".
    std::vector<PropNode> kept;
    for (auto& item : array->children) {
        // An empty text survives if it has a language. Of the items "" without language, "" in
        // "fr" and "Sea" without language, the first is dropped, the second kept as it is and the
        // third kept as "x-repair".
        if ((item.options & kComposite) || (!(item.options & kHasLang) && item.value.empty()))
            continue;
        if (!(item.options & kHasLang)) {
            item.qualifiers.insert(item.qualifiers.begin(), MakeLang("x-repair"));
            item.options |= kHasQualifiers | kHasLang;
        }
        kept.push_back(std::move(item));
    }
    array->children = std::move(kept);
}

// Accepts anything that starts with "uuid:", or exactly 36 characters of digits and lower-case
// letters in which dashes may stand only at indexes 8, 13, 18 and 23. Upper-case letters are
// refused in the second form.
bool LooksLikeUuid(const std::string& s) {
    if (s.rfind("uuid:", 0) == 0) return true;
    if (s.size() != 36) return false;
    for (std::size_t i = 0; i < 36; ++i) {
        char c = s[i];
        if (c == '-') {
            if (i == 8 || i == 13 || i == 18 || i == 23) continue;
            return false;
        }
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
    }
    return true;
}

// A time of day "[T]h:m[:s[.fraction]][Z|+hh:mm|-hh:mm]", as the toolkit reads one.
struct TimeOfDay {
    // After a successful ParseTime these are within 0-23, 0-59 and 0-59; after a failed one they
    // may hold unclamped numbers.
    int hour = 0, minute = 0, second = 0;
    std::string fraction;  // digits, trailing zeros dropped
    std::string zone;      // "Z", "+hh:mm" or "-hh:mm"
};

// Advances *at past the digits it takes and fails if there are none, with *value set to 0. The
// default limit of nine digits keeps the value within a 32-bit int; further digits stay unread, so
// the caller meets them where it expects a separator.
bool Digits(std::string_view s, std::size_t* at, int* value, std::size_t maxDigits = 9) {
    std::size_t start = *at;
    int v = 0;
    while (*at < s.size() && s[*at] >= '0' && s[*at] <= '9' && *at - start < maxDigits)
        v = v * 10 + (s[(*at)++] - '0');
    *value = v;
    return *at > start;
}

bool ParseTime(std::string_view s, TimeOfDay* t) {
    std::size_t at = 0;
    if (at < s.size() && s[at] == 'T') ++at;
    // Hour and minute are both required. The size test comes before s[at++], so a text ending
    // after the hour is refused without reading past its end.
    if (!Digits(s, &at, &t->hour) || at >= s.size() || s[at++] != ':' ||
        !Digits(s, &at, &t->minute))
        return false;
    if (at < s.size() && s[at] == ':') {
        ++at;
        if (!Digits(s, &at, &t->second)) return false;
        if (at < s.size() && s[at] == '.') {
            std::size_t start = ++at;
            while (at < s.size() && s[at] >= '0' && s[at] <= '9')
                ++at;
            if (at == start) return false;
            t->fraction = std::string(s.substr(start, at - start));
            // "500" becomes "5" and "000" becomes empty, which callers treat as no fraction.
            while (!t->fraction.empty() && t->fraction.back() == '0')
                t->fraction.pop_back();
        }
    }
    // Numbers that are too large are clamped rather than refused: "25:61" reads as 23:59.
    t->hour = std::min(t->hour, 23);
    t->minute = std::min(t->minute, 59);
    t->second = std::min(t->second, 59);
    // A time without a zone is taken as UTC.
    if (at == s.size()) {
        t->zone = "Z";
        return true;
    }
    if (s[at] == 'Z') {
        t->zone = "Z";
        return at + 1 == s.size();
    }
    if (s[at] != '+' && s[at] != '-') return false;
    char sign = s[at++];
    int zh = 0, zm = 0;
    if (!Digits(s, &at, &zh) || at >= s.size() || s[at++] != ':' || !Digits(s, &at, &zm) ||
        at != s.size())
        return false;
    // Pads to two digits, so a zone of "+5:30" is stored as "+05:30".
    auto two = [](int v) { return std::string(1, char('0' + v / 10 % 10)) + char('0' + v % 10); };
    t->zone = std::string(1, sign) + two(std::min(zh, 23)) + ":" + two(std::min(zm, 59));
    return true;
}

// "YYYY[-MM[-DD]][T<time>]"; a missing month or day is the first.
bool ParseDate(std::string_view s, int* year, int* month, int* day) {
    std::size_t at = 0;
    *month = *day = 1;
    // The year needs exactly four digits, so "98-01-02" is refused. Month and day take one or two
    // digits, and a zero passes through for the caller to handle.
    if (!Digits(s, &at, year, 4) || at != 4) return false;
    if (at < s.size() && s[at] == '-') {
        ++at;
        if (!Digits(s, &at, month, 2)) return false;
        if (at < s.size() && s[at] == '-') {
            ++at;
            if (!Digits(s, &at, day, 2)) return false;
        }
    }
    if (at == s.size()) return true;
    // The time is parsed only to validate it: a date followed by a malformed time is refused as a
    // whole.
    TimeOfDay ignored;
    return s[at] == 'T' && ParseTime(s.substr(at), &ignored);
}

// A GPS time stamp of only a time of day takes its date from the original (or digitised) date.
void FixGpsTimeStamp(PropNode* exif) {
    PropNode* stamp = FindChild(exif, kExifNs, "GPSTimeStamp");
    if (!stamp || (stamp->options & kComposite)) return;
    TimeOfDay t;
    // This also leaves complete stamps alone: in "2004-06-01T10:00Z" the digits "2004" are
    // followed by "-" instead of ":", so parsing fails and the value stays.
    if (!ParseTime(stamp->value, &t)) return;
    PropNode* other = FindChild(exif, kExifNs, "DateTimeOriginal");
    // The digitised date is consulted only when the original date is absent, not when it is
    // present but unreadable.
    if (!other) other = FindChild(exif, kExifNs, "DateTimeDigitized");
    int year = 0, month = 0, day = 0;
    if (!other || !ParseDate(other->value, &year, &month, &day)) return;
    auto two = [](int v) { return std::string(1, char('0' + v / 10 % 10)) + char('0' + v % 10); };
    // A stamp of "14:5:0Z" with an original date of "2004-06" gives "2004-06-01T14:05Z". A month
    // or day of zero is raised to 1.
    std::string value = std::to_string(year) + "-" + two(std::max(month, 1)) + "-" +
                        two(std::max(day, 1)) + "T" + two(t.hour) + ":" + two(t.minute);
    // A fraction needs the seconds before it, so zero seconds are still written then:
    // "14:05:00.50" ends in ":00.5".
    if (t.second != 0 || !t.fraction.empty()) {
        value += ":" + two(t.second);
        if (!t.fraction.empty()) value += "." + t.fraction;
    }
    stamp->value = value + t.zone;
}

}  // namespace

void TouchUp(PropTree* tree, const XmlPrefixes& prefixes) {
    if (PropNode* exif = tree->SchemaNode(std::string(kExifNs), false)) {
        FixGpsTimeStamp(exif);
        PropNode* comment = FindChild(exif, kExifNs, "UserComment");
        if (comment && !(comment->options & kComposite)) {
            MakeArray(comment, kArrayForms);
        }
    }
    if (PropNode* dc = tree->SchemaNode(std::string(kDcNs), false)) NormalizeDcArrays(dc);
    RepairAltText(tree, kDcNs, "description");
    RepairAltText(tree, kDcNs, "rights");
    RepairAltText(tree, kDcNs, "title");
    RepairAltText(tree, kRightsNs, "UsageTerms");
    RepairAltText(tree, kExifNs, "UserComment");
    // An old packet's instance ID is its rdf:about.
    if (!tree->about.empty() && LooksLikeUuid(tree->about)) {
        // Passing true asks for the schema node to be created if it is absent, so mm is used
        // without a null test.
        PropNode* mm = tree->SchemaNode(std::string(kMmNs), true);
        PropNode* id = FindChild(mm, kMmNs, "InstanceID");
        if (!id) {
            PropNode n;
            n.uri = std::string(kMmNs);
            n.local = "InstanceID";
            // The packet's own prefix for this namespace is preferred, with "xmpMM" as the
            // fallback.
            auto it = prefixes.find(n.uri);
            n.name = (it != prefixes.end() ? it->second : std::string("xmpMM")) + ":InstanceID";
            // The name has to be recorded before n is moved into the children.
            mm->names.insert(n.name);
            mm->children.push_back(std::move(n));
            id = &mm->children.back();
        }
        // An existing InstanceID is overwritten too, and whatever structure or qualifiers it had
        // are cleared to leave a plain simple value.
        id->options = 0;
        id->value = tree->about;
        id->children.clear();
        id->qualifiers.clear();
        id->names.clear();
    }
}

}  // namespace ipFilesNs::xmpRead
