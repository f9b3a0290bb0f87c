// Collections, subject keywords and location created: record layouts, the rebuilt structures,
// round trips through the policy object, and records refused without changes.
#include "rules/location/xmp_structures.h"

#include <gtest/gtest.h>

#include "meridel/operations.h"

#include <array>
#include <random>

#include "rules/common/record_bytes.h"
#include "support/builders.h"
#include "support/case_name.h"
#include "support/leak_check.h"
#include "support/policy_call.h"
#include "support/referenced_record.h"
#include "support/xmp_destination.h"
#include "tables/lists/lists.h"
#include "tables/rule_record.h"

namespace {

using ipPolicyNs::RuleCallback;
using namespace meridel_test;
using meridel_test::PrintTo;
using namespace ipRulesNs;

// Entries count from 1, so Collection(2, u"mwg-coll:CollectionURI") ends in
// "/{uint=2}/mwg-coll:CollectionURI". With an empty field the path stops after the index and its
// slash, which lets a test ask about the whole entry.
std::u16string Collection(int k, std::u16string_view field) {
    return u"/$(XMP)/<xmpbag>mwg-coll:Collections/{uint=" + U16(std::to_string(k)) + u"}/" +
           std::u16string(field);
}
// Here the keywords form one array value stored at the bag itself. A single keyword is reached by
// adding an index that counts from 1, as in "/{uint=2}".
const std::u16string kSubjects = u"/$(XMP)/<xmpbag>dc:subject";
const std::u16string kLocation = u"/$(XMP)/<xmpbag>Iptc4xmpExt:LocationCreated";
// The order is part of the record layout: the text of field f hangs on the reference at 8 + 8 x f,
// so City, field 4, is found at 40. Reordering this array would break the builder and the expected
// offsets alike.
const std::array<std::u16string, 6> kPlaceFields = {
    u"Iptc4xmpExt:WorldRegion",   u"Iptc4xmpExt:CountryName", u"Iptc4xmpExt:CountryCode",
    u"Iptc4xmpExt:ProvinceState", u"Iptc4xmpExt:City",        u"Iptc4xmpExt:Sublocation"};
// The index is fixed to the first entry of the bag, since the record has room for one location.
// The field must be below 6; it is not checked.
std::u16string Place(std::size_t field) {
    return kLocation + u"/{uint=0x0001}/" + kPlaceFields[field];
}

struct CollectionText {
    std::u16string name, uri;  // empty: absent
};

// The index comes from the position in the vector, not from the number of properties written. An
// entry with both texts empty would therefore leave a gap in the numbering: with the second of
// three empty, the file holds entries 1 and 3.
std::vector<Property> CollectionFile(const std::vector<CollectionText>& collections) {
    std::vector<Property> p;
    for (std::size_t i = 0; i < collections.size(); ++i) {
        const int k = static_cast<int>(i) + 1;
        if (!collections[i].name.empty())
            p.push_back(
                {Collection(k, u"mwg-coll:CollectionName"), Value::String(collections[i].name)});
        if (!collections[i].uri.empty())
            p.push_back(
                {Collection(k, u"mwg-coll:CollectionURI"), Value::String(collections[i].uri)});
    }
    return p;
}

// Takes the texts in the order of kPlaceFields and writes no property for an empty one, so an
// array with a single text gives a file with a single property.
std::vector<Property> PlaceFile(const std::array<std::u16string, 6>& texts) {
    std::vector<Property> p;
    for (std::size_t f = 0; f < texts.size(); ++f) {
        if (!texts[f].empty()) p.push_back({Place(f), Value::String(texts[f])});
    }
    return p;
}

// Builds the record by hand, so the decoder is tested without leaning on the encoder. A 12-byte
// head with the count at 8 is followed by 16 bytes per collection: the name reference at 12 + 16 x
// i and the URI reference 8 bytes later. Two collections make a fixed part of 12 + 32 = 44 bytes.
// An empty text sets no reference.
ReferencedRecordBuilder CollectionRecord(const std::vector<CollectionText>& collections) {
    ReferencedRecordBuilder b(12 + 16 * collections.size());
    b.u32(0, 1).u32(8, static_cast<std::uint32_t>(collections.size()));
    for (std::size_t i = 0; i < collections.size(); ++i) {
        if (!collections[i].name.empty()) b.text(12 + 16 * i, collections[i].name);
        if (!collections[i].uri.empty()) b.text(20 + 16 * i, collections[i].uri);
    }
    return b;
}

// Each keyword takes one 8-byte reference after the 12-byte head, so two keywords make a fixed
// part of 28 bytes. Unlike the other two builders, this one does not skip empty texts, because a
// keyword has no absent form. An empty list gives just the head with a count of 0, which the
// decoder refuses.
ReferencedRecordBuilder SubjectRecord(const std::vector<std::u16string>& keywords) {
    ReferencedRecordBuilder b(12 + 8 * keywords.size());
    b.u32(0, 1).u32(8, static_cast<std::uint32_t>(keywords.size()));
    for (std::size_t i = 0; i < keywords.size(); ++i)
        b.text(12 + 8 * i, keywords[i]);
    return b;
}

// There is no count here: the 8-byte head is followed by six references in fixed places, 8 + 6 x 8
// = 56 bytes, whichever texts are present.
ReferencedRecordBuilder PlaceRecord(const std::array<std::u16string, 6>& texts) {
    ReferencedRecordBuilder b(56);
    b.u32(0, 1);
    for (std::size_t f = 0; f < texts.size(); ++f) {
        if (!texts[f].empty()) b.text(8 + 8 * f, texts[f]);
    }
    return b;
}

// Calls the rule directly, past the policy object and its lists. The variant lives only for the
// call and its content is dropped, so callers judge the result code, the file and the record.
CipResult CallRule(RuleCallback rule, ipHostNs::MetadataObject* m, std::int32_t mode,
                   ipHostNs::BinaryRecord* r) {
    auto value = MakeVariant();
    return rule(m, mode, r, value.get());
}

class StructuresTest : public meridel_test::LeakCheckedTest {};

TEST_F(StructuresTest, CollectionsEncodeNamesAndUrisInOrder) {
    auto file = MakeMetadata(0x203, CollectionFile({{u"Trips", u"http://a"}, {u"Sea", u""}}));
    auto record = MakeRecord();
    ASSERT_EQ(CallRule(RuleMwgCollections, file.get(), ipRulesNs::kModeEncode, record.get()),
              cip::kOk);
    // 12 + 2 x 16 + 2 x (6 + 9 + 4): an absent URI takes no room and keeps reference 0.
    ASSERT_EQ(record->Bytes().size(), 82u);
    const RecordReader r(record->Bytes().data(), record->Bytes().size());
    EXPECT_EQ(r.u32(0), 1u);
    EXPECT_EQ(r.u32(8), 2u);
    // Texts are UTF-16 with a terminator and start right after the fixed part of 12 + 2 x 16 = 44
    // bytes. "Trips" takes 6 units, 12 bytes, so the URI starts at 56; that takes 9 units, 18
    // bytes, so "Sea" starts at 74 and ends at 82.
    EXPECT_EQ(OffsetAt(record.get(), 12), 44u);
    EXPECT_EQ(TextAt(record.get(), 12), "Trips");
    EXPECT_EQ(OffsetAt(record.get(), 20), 56u);
    EXPECT_EQ(TextAt(record.get(), 20), "http://a");
    EXPECT_EQ(OffsetAt(record.get(), 28), 74u);
    EXPECT_EQ(TextAt(record.get(), 28), "Sea");
    EXPECT_EQ(TextAt(record.get(), 36), "<none>");
}

TEST_F(StructuresTest, CollectionsDecodeReplacesTheWholeBag) {
    auto file =
        MakeMetadata(0x203, CollectionFile({{u"Old1", u"u1"}, {u"Old2", u"u2"}, {u"Old3", u"u3"}}));
    auto record = CollectionRecord({{u"Trips", u"http://a"}, {u"Sea", u""}}).build();
    ASSERT_EQ(CallRule(RuleMwgCollections, file.get(), ipRulesNs::kModeDecode, record.get()),
              cip::kOk);
    EXPECT_EQ(file->Find(Collection(1, u"mwg-coll:CollectionName")), Value::String(u"Trips"));
    EXPECT_EQ(file->Find(Collection(1, u"mwg-coll:CollectionURI")), Value::String(u"http://a"));
    EXPECT_EQ(file->Find(Collection(2, u"mwg-coll:CollectionName")), Value::String(u"Sea"));
    // The old second entry had the URI "u2". A decoder that only overwrote the fields present in
    // the record would leave it attached to "Sea".
    EXPECT_FALSE(file->Contains(Collection(2, u"mwg-coll:CollectionURI")));
    // The record holds two collections, so the third old entry must go as a whole; the empty field
    // asks for anything under its index.
    EXPECT_FALSE(file->Contains(Collection(3, u"")));
}

TEST_F(StructuresTest, SubjectsEncodeKeywordsInOrder) {
    auto file = MakeMetadata(0x203, {{kSubjects, Value::StringArray({u"sea", u"sky"})}});
    auto record = MakeRecord();
    ASSERT_EQ(CallRule(RuleDcSubject, file.get(), ipRulesNs::kModeEncode, record.get()), cip::kOk);
    // 12 + 2 x 8 + 2 x (4 + 4).
    ASSERT_EQ(record->Bytes().size(), 44u);
    EXPECT_EQ(RecordReader(record->Bytes().data(), 44).u32(8), 2u);
    // The fixed part is 12 + 2 x 8 = 28 bytes, and "sea" with its terminator takes 8, which puts
    // "sky" at 36.
    EXPECT_EQ(OffsetAt(record.get(), 12), 28u);
    EXPECT_EQ(TextAt(record.get(), 12), "sea");
    EXPECT_EQ(OffsetAt(record.get(), 20), 36u);
    EXPECT_EQ(TextAt(record.get(), 20), "sky");
}

TEST_F(StructuresTest, SubjectsDecodeRemovesTheOldKeywordsFirst) {
    auto file = MakeMetadata(0x203, {{kSubjects, Value::StringArray({u"a", u"b", u"c"})}});
    auto record = SubjectRecord({u"sky", u"sea"}).build();
    ASSERT_EQ(CallRule(RuleDcSubject, file.get(), ipRulesNs::kModeDecode, record.get()), cip::kOk);
    // The order of the record is kept, not sorted: "sky" stays ahead of "sea".
    EXPECT_EQ(file->Find(kSubjects), Value::StringArray({u"sky", u"sea"}));
    EXPECT_EQ(file->Find(kSubjects + u"/{uint=2}"), Value::String(u"sea"));
    // Three old keywords against two new ones: writing the new ones over the old without removing
    // first would leave "c" behind as the third.
    EXPECT_FALSE(file->Contains(kSubjects + u"/{uint=3}"));
}

TEST_F(StructuresTest, LocationWithOnlyTheCity) {
    auto file = MakeMetadata(0x203, PlaceFile({u"", u"", u"", u"", u"Oslo", u""}));
    auto record = MakeRecord();
    ASSERT_EQ(CallRule(RuleIptcLocationCreated, file.get(), ipRulesNs::kModeEncode, record.get()),
              cip::kOk);
    ASSERT_EQ(record->Bytes().size(), 56u + 10u);
    // City is field 4, so its reference sits at 8 + 8 x 4 = 40. The other five fields must read as
    // having no text, and the record grows only by the 10 bytes of "Oslo" and its terminator.
    for (std::size_t f = 0; f < 6; ++f)
        EXPECT_EQ(TextAt(record.get(), 8 + 8 * f), f == 4 ? "Oslo" : "<none>") << f;
    EXPECT_EQ(OffsetAt(record.get(), 40), 56u);
}

TEST_F(StructuresTest, LocationTextsFollowTheReferenceOrder) {
    auto file = MakeMetadata(
        0x203, PlaceFile({u"Europe", u"Norway", u"NO", u"Oslo", u"Oslo", u"Aker Brygge"}));
    auto record = MakeRecord();
    ASSERT_EQ(CallRule(RuleIptcLocationCreated, file.get(), ipRulesNs::kModeEncode, record.get()),
              cip::kOk);
    // Each step is the text length plus one terminator, times two: "Europe" 14, "Norway" 14, "NO"
    // 6, "Oslo" 10 twice, "Aker Brygge" 24, ending at 134. The equal texts of state and city are
    // stored separately, not shared.
    const std::size_t offsets[] = {56, 70, 84, 90, 100, 110};
    for (std::size_t f = 0; f < 6; ++f)
        EXPECT_EQ(OffsetAt(record.get(), 8 + 8 * f), offsets[f]);
    EXPECT_EQ(record->Bytes().size(), 134u);
}

TEST_F(StructuresTest, LocationDecodeRebuildsTheFirstEntry) {
    auto file = MakeMetadata(0x203, PlaceFile({u"Asia", u"Japan", u"JP", u"", u"Kyoto", u""}));
    auto record = PlaceRecord({u"", u"Norway", u"", u"", u"Oslo", u""}).build();
    ASSERT_EQ(CallRule(RuleIptcLocationCreated, file.get(), ipRulesNs::kModeDecode, record.get()),
              cip::kOk);
    // Comparing with a freshly built file also catches leftovers: "Asia" and "JP" have no
    // counterpart in the record and must disappear, not survive beside the new country and city.
    EXPECT_EQ(
        file->Properties(),
        MakeMetadata(0x203, PlaceFile({u"", u"Norway", u"", u"", u"Oslo", u""}))->Properties());
}

struct EncodeAbsent {
    const char* name;
    RuleCallback rule;
};

class StructuresEncodeAbsent : public meridel_test::LeakCheckedTestWithParam<EncodeAbsent> {};

TEST_P(StructuresEncodeAbsent, NeedsTheFirstItem) {
    // The file has an XMP property but none of the three structures, so the result speaks of the
    // missing structure and not of missing XMP.
    auto file = MakeMetadata(0x203, {{u"/$(XMP)/xmp:Rating", Value::String(u"2")}});
    auto record = MakeRecord();
    EXPECT_EQ(CallRule(GetParam().rule, file.get(), ipRulesNs::kModeEncode, record.get()),
              cip::kRuleAbsent);
    EXPECT_TRUE(record->Bytes().empty());
}

INSTANTIATE_TEST_SUITE_P(Rules, StructuresEncodeAbsent,
                         ::testing::Values(EncodeAbsent{"Collections", RuleMwgCollections},
                                           EncodeAbsent{"Subjects", RuleDcSubject},
                                           EncodeAbsent{"Location", RuleIptcLocationCreated}),
                         CaseName());

// Encode, then decode into a file holding another version of the structure, through the policy
// object: the destination ends up with the source's structure.
struct RoundTrip {
    const char* name;
    std::uint32_t operation;
    // Used for both files of the case, source and destination.
    std::uint32_t format;
    std::vector<Property> source;
    std::vector<Property> destination;
};

class StructuresRoundTrip : public meridel_test::LeakCheckedTestWithParam<RoundTrip> {};

TEST_P(StructuresRoundTrip, ReproducesTheStructure) {
    const RoundTrip& c = GetParam();
    auto source = MakeMetadata(c.format, c.source);
    auto destination = MakeMetadata(c.format, c.destination);
    auto policy = MakePolicy();
    auto record = MakeRecord();
    ASSERT_EQ(policy->Encode(c.operation, source.get(), record.get()), cip::kOk);
    ASSERT_EQ(policy->Decode(c.operation, destination.get(), record.get()), cip::kOk);
    // The whole property lists are compared, which works because the source holds nothing except
    // the structure. Anything left of the destination's older version would show up as an extra
    // property.
    EXPECT_EQ(destination->Properties(), source->Properties());
}

// The cases cover a collection with a URI but no name, a destination without any structure, a
// keyword outside ASCII, and destinations that hold more or fewer entries than the source.
INSTANTIATE_TEST_SUITE_P(
    Structures, StructuresRoundTrip,
    ::testing::Values(
        RoundTrip{"Collections", 0x80000043, 0x203,
                  CollectionFile({{u"Trips", u"http://a"}, {u"Sea", u""}, {u"", u"urn:x"}}),
                  CollectionFile({{u"Old", u"u"}})},
        RoundTrip{"CollectionsIntoTiff", 0x80000043, 0x308, CollectionFile({{u"Trips", u"u"}}), {}},
        RoundTrip{"Subjects",
                  0x80000047,
                  0x203,
                  {{kSubjects, Value::StringArray({u"sea", u"sky", u"\u00e9t\u00e9"})}},
                  {{kSubjects, Value::StringArray({u"x", u"y", u"z", u"w"})}}},
        RoundTrip{"Location", 0x80000046, 0x110,
                  PlaceFile({u"Europe", u"Norway", u"NO", u"Oslo", u"Oslo", u"Aker Brygge"}),
                  PlaceFile({u"", u"", u"", u"", u"Kyoto", u""})}),
    CaseName());

TEST_F(StructuresTest, RemoveThroughThePolicyTakesTheBags) {
    auto file = MakeMetadata(0x203, CollectionFile({{u"Trips", u"u"}}));
    ASSERT_TRUE(file->Put(kSubjects, Value::StringArray({u"sea"})));
    for (const Property& p : PlaceFile({u"", u"", u"", u"", u"Oslo", u""}))
        ASSERT_TRUE(file->Put(p.path, p.value));
    ASSERT_TRUE(file->Put(u"/$(XMP)/xmp:Rating", Value::String(u"2")));
    auto policy = MakePolicy();
    EXPECT_EQ(policy->Remove(cip::code(cip::Op::Collections), file.get()), cip::kOk);
    EXPECT_EQ(policy->Remove(cip::code(cip::Op::Subjects), file.get()), cip::kOk);
    EXPECT_EQ(policy->Remove(cip::code(cip::Op::LocationCreated), file.get()), cip::kOk);
    EXPECT_FALSE(file->Contains(u"/$(XMP)/<xmpbag>mwg-coll:Collections"));
    EXPECT_FALSE(file->Contains(kSubjects));
    EXPECT_FALSE(file->Contains(kLocation));
    // An unrelated XMP property has to outlive all three removals, so an operation may take its
    // own bag but not the rest of the XMP.
    EXPECT_TRUE(file->Contains(u"/$(XMP)/xmp:Rating"));
}

// A valid record of each decoder, built in the given file's record.
struct Decoder {
    const char* name;
    RuleCallback rule;
    // Returns the builder and not a finished record, so that a refusal case can damage a fresh,
    // otherwise valid record before build().
    std::function<ReferencedRecordBuilder()> record;
    // Size in bytes of the head and all references, which is where the texts begin.
    std::size_t fixedPart;
    std::size_t lastReference;  // the reference field of the last text
};

// Two collections: 12 + 2 x 16 = 44 bytes of fixed part, and the last text is the second URI,
// referenced at 20 + 16 = 36.
const Decoder kCollectionsDecoder{"Collections", RuleMwgCollections,
                                  [] {
                                      return CollectionRecord({{u"A", u"a"}, {u"B", u"b"}});
                                  },
                                  44, 36};
// Two keywords: 12 + 2 x 8 = 28 bytes of fixed part, with the second keyword referenced at 12 + 8
// = 20.
const Decoder kSubjectsDecoder{"Subjects", RuleDcSubject,
                               [] {
                                   return SubjectRecord({u"sea", u"sky"});
                               },
                               28, 20};
// The sublocation is empty, so the last reference that has a text is the city's at 40, not the one
// at 48.
const Decoder kLocationDecoder{"Location", RuleIptcLocationCreated,
                               [] {
                                   return PlaceRecord({u"E", u"N", u"", u"", u"Oslo", u""});
                               },
                               56, 40};

// The file every refusal test starts from: all three structures present.
meridel_test::MetadataRef FullFile(std::uint32_t format = 0x203) {
    std::vector<Property> p = CollectionFile({{u"Trips", u"u"}});
    p.push_back({kSubjects, Value::StringArray({u"old"})});
    for (Property& x : PlaceFile({u"", u"", u"", u"", u"Kyoto", u""}))
        p.push_back(x);
    return MakeMetadata(format, p);
}

class StructuresDecodeFormat
    : public meridel_test::LeakCheckedTestWithParam<std::tuple<Decoder, XmpFormatCase>> {};

// The rule's own format check is under test, apart from the policy's lists. The two differ: the
// lists have no location entry for 0x10E, yet the location rule called directly accepts that
// format.
TEST_P(StructuresDecodeFormat, DecidesWhetherTheFileTakesTheStructure) {
    const auto& [decoder, c] = GetParam();
    auto file = MakeMetadata(c.format, c.extra);
    const auto before = file->Properties();
    auto record = decoder.record().build();
    EXPECT_EQ(CallRule(decoder.rule, file.get(), ipRulesNs::kModeDecode, record.get()), c.rc);
    if (c.rc == cip::kOk) {
        // Only the fact of a change is checked here; what the decoders write is covered by the
        // tests above.
        EXPECT_NE(file->Properties(), before);
    } else {
        EXPECT_EQ(file->Properties(), before);
    }
}

// Three decoders times nine formats. For 0x30A and 0x30B the format number does not settle the
// matter: the extra properties do, as the two 0x30B cases differ only in them and get opposite
// answers.
INSTANTIATE_TEST_SUITE_P(
    Formats, StructuresDecodeFormat,
    ::testing::Combine(
        ::testing::Values(kCollectionsDecoder, kSubjectsDecoder, kLocationDecoder),
        ::testing::Values(
            XmpFormatCase{"Raw10E", 0x10E, {}, cip::kOk},
            XmpFormatCase{"Raw110", 0x110, {}, cip::kOk},
            XmpFormatCase{"Jpeg202", 0x202, {}, cip::kOk},
            XmpFormatCase{"Tiff309", 0x309, {}, cip::kOk},
            // Unlike the regions, the 0x9xx family takes none of these.
            XmpFormatCase{"Family917", 0x917, {}, cip::kRuleNotApplicable},
            XmpFormatCase{"Jpeg205", 0x205, {}, cip::kRuleNotApplicable},
            XmpFormatCase{"Tiff30AOurMaker", 0x30A, {kMakerNoteTag, MakerName(u"Varek")}, cip::kOk},
            XmpFormatCase{"Tiff30BOtherMaker",
                          0x30B,
                          {kMakerNoteTag, MakerName(u"Other")},
                          cip::kRuleNotApplicable},
            XmpFormatCase{"Tiff30BWithXmp", 0x30B, {kMakerNoteTag, kXmpPresent}, cip::kOk})),
    [](const ::testing::TestParamInfo<std::tuple<Decoder, XmpFormatCase>>& p) {
        // Joins both halves of the tuple, as in "Subjects_Jpeg202". GoogleTest needs each name to
        // be unique within the suite and made of letters, digits and underscores.
        return std::string(std::get<0>(p.param).name) + "_" + std::get<1>(p.param).name;
    });

struct Refusal {
    std::string name;
    // A function, so the record is created while the test runs and not when the list of cases is
    // put together.
    std::function<RecordRef()> record;
    CipResult rc;
};

class StructuresRefusal
    : public meridel_test::LeakCheckedTestWithParam<std::tuple<Decoder, Refusal>> {};

// Decoding replaces the old structure, so a decoder has to check the entire record before it
// removes or writes anything. One that cleared the bag first and then met a bad reference would
// fail here.
TEST_P(StructuresRefusal, ChangesNothing) {
    const auto& [decoder, refusal] = GetParam();
    auto file = FullFile();
    const auto before = file->Properties();
    RecordRef record = refusal.record();
    EXPECT_EQ(CallRule(decoder.rule, file.get(), ipRulesNs::kModeDecode, record.get()), refusal.rc);
    EXPECT_EQ(file->Properties(), before);
}

std::vector<std::tuple<Decoder, Refusal>> ReferenceRefusals() {
    std::vector<std::tuple<Decoder, Refusal>> cases;
    for (const Decoder& d : {kCollectionsDecoder, kSubjectsDecoder, kLocationDecoder}) {
        for (const BadReference& bad : BadReferences(d.fixedPart)) {
            // The damage goes to the last reference while the earlier ones stay valid. A decoder
            // that wrote each text as soon as it had read it would already have changed the file
            // by then. The lambda copies d and bad because it outlives both loops.
            cases.push_back({d, Refusal{bad.name,
                                        [d, bad] {
                                            return d.record()
                                                .tamper(d.lastReference, bad.tamper)
                                                .truncate(bad.truncate)
                                                .build();
                                        },
                                        cip::kRuleMalformed}});
        }
        // Fixed parts that do not fit the record.
        if (d.rule != RuleDcSubject) {
            // Eight bytes end before the count at 8. The subject rule is left out because it
            // answers this record with a different code, which has its own test below.
            cases.push_back(
                {d, Refusal{"HeaderOnly", [] { return MakeRecord("01000000 00000000"); },
                            cip::kRuleMalformed}});
        }
        // Sixteen bytes with 3 in the word at 8. Three collections would need 12 + 48 = 60 bytes
        // and three keywords 12 + 24 = 36. The location record has no count, but falls short of
        // its fixed 56 bytes.
        cases.push_back(
            {d, Refusal{"CountBeyondTheRecord",
                        [] { return MakeRecord("01000000 00000000 03000000 00000000"); },
                        cip::kRuleMalformed}});
    }
    // The subject record's own refusals.
    cases.push_back(
        {kSubjectsDecoder,
         Refusal{"NoKeywords", [] { return SubjectRecord({}).build(); }, cip::kRuleMalformed}});
    // Sets the second keyword's reference, at 12 + 8 = 20, to zero. In a collection a zero
    // reference means an absent text; a counted keyword must have one.
    cases.push_back({kSubjectsDecoder, Refusal{"ZeroReference",
                                               [] {
                                                   return SubjectRecord({u"sea", u"sky"})
                                                       .tamper(20,
                                                               [](auto, auto, auto) { return 0; })
                                                       .build();
                                               },
                                               cip::kRuleMalformed}});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Records, StructuresRefusal, ::testing::ValuesIn(ReferenceRefusals()),
                         [](const ::testing::TestParamInfo<std::tuple<Decoder, Refusal>>& p) {
                             return std::string(std::get<0>(p.param).name) + "_" +
                                    std::get<1>(p.param).name;
                         });

TEST_F(StructuresTest, SubjectRecordTooShortForItsCountFailsWithTheReadCode) {
    // The count itself cannot be read: the binary record's own failure comes back.
    auto file = FullFile();
    const auto before = file->Properties();
    auto record = MakeRecord("01000000 00000000");
    // Any negative result will do, because the code belongs to the binary record and not to the
    // rule.
    EXPECT_LT(CallRule(RuleDcSubject, file.get(), ipRulesNs::kModeDecode, record.get()), 0);
    EXPECT_EQ(file->Properties(), before);
}

TEST_F(StructuresTest, RandomRecordsAreRefusedWithoutChanges) {
    // The seed is fixed and the standard defines the sequence of mt19937, so a failing round comes
    // back on every run.
    std::mt19937 random(777);
    auto file = FullFile();
    const auto before = file->Properties();
    for (const Decoder& d : {kCollectionsDecoder, kSubjectsDecoder, kLocationDecoder}) {
        for (int round = 0; round < 300; ++round) {
            // Lengths run from 0 to 119, which covers the empty record and sizes on both sides of
            // every fixed part.
            std::vector<std::uint8_t> bytes(random() % 120);
            for (auto& b : bytes)
                b = static_cast<std::uint8_t>(random());
            // Four random bytes almost always make a count far too large, and the decoder would
            // stop there. Every other round plants a count from 1 to 3 where the record is long
            // enough, so that the references behind it get examined too.
            if (round % 2 == 0 && bytes.size() >= 12) {
                bytes[8] = static_cast<std::uint8_t>(1 + random() % 3);
                bytes[9] = bytes[10] = bytes[11] = 0;
            }
            auto record = RecordHolding(bytes);
            EXPECT_LT(CallRule(d.rule, file.get(), ipRulesNs::kModeDecode, record.get()), 0)
                << d.name << " " << meridel_test::HexOf(bytes);
            // One file serves all 900 calls, so the first change has to end the test; later rounds
            // would otherwise fail against the same snapshot.
            ASSERT_EQ(file->Properties(), before) << d.name << " " << meridel_test::HexOf(bytes);
        }
    }
}

TEST_F(StructuresTest, ModesAndNullArguments) {
    auto file = FullFile();
    auto record = MakeRecord();
    for (RuleCallback rule : {RuleMwgCollections, RuleDcSubject, RuleIptcLocationCreated}) {
        // The remove mode accepts a null record and a null value, while encode and decode below
        // insist on a record.
        EXPECT_EQ(rule(file.get(), ipRulesNs::kModeRemove, nullptr, nullptr), cip::kOk);
        EXPECT_EQ(rule(file.get(), 0, record.get(), nullptr), cip::kRuleBadMode);
        EXPECT_EQ(rule(nullptr, ipRulesNs::kModeEncode, record.get(), nullptr),
                  cip::kRuleNullPointer);
        EXPECT_EQ(rule(file.get(), ipRulesNs::kModeDecode, nullptr, nullptr),
                  cip::kRuleNullPointer);
        // Succeeds on the same file after the remove call above, so that call left the structure
        // in place; a missing one would give kRuleAbsent. The record is shared by the three rules,
        // so from the second on it is encoded into while already filled.
        EXPECT_EQ(rule(file.get(), ipRulesNs::kModeEncode, record.get(), nullptr), cip::kOk);
    }
}

class StructuresDispatch : public meridel_test::LeakCheckedTest {};

TEST_F(StructuresDispatch, ListsSitInTheirPlaces) {
    // The three arrays run in parallel: entry i of served and of left belongs to operation i here.
    // Lists are compared by address, so an equal copy of a list would not pass.
    const std::pair<std::uint32_t, const ipPolicyNs::RuleRecord*> lists[] = {
        {0x80000043, ipPolicyNs::kMwgCollections},
        {0x80000047, ipPolicyNs::kDcSubject},
        {0x80000046, ipPolicyNs::kIptcLocationCreated}};
    // Formats each operation names, then formats it leaves out.
    const std::vector<std::uint32_t> served[] = {{0x10E, 0x110, 0x1FF, 0x202, 0x203, 0x308, 0x3FF},
                                                 {0x10E, 0x1FF, 0x917, 0x202, 0x203, 0x30B},
                                                 {0x110, 0x900, 0x9FF, 0x202, 0x203, 0x309}};
    // A format may be served for one operation and left out for another: 0x917 has a subject list
    // but no collection list, and 0x10E has both of those but no location list.
    const std::vector<std::uint32_t> left[] = {
        {0x917, 0x205, 0x614}, {0x205, 0x614, 0x816}, {0x10E, 0x10F, 0x205, 0x614}};
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::uint32_t format : served[i])
            EXPECT_EQ(ListFor(lists[i].first, format), lists[i].second) << std::hex << format;
        for (std::uint32_t format : left[i])
            EXPECT_EQ(ListFor(lists[i].first, format), nullptr) << std::hex << format;
    }
}

}  // namespace
