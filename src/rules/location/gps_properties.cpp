/*
 * Moves typed values between a metadata query and the GPS rules through one shared variant, which
 * reads and writes clear before use. Reads fetch by path, apply a typed getter and copy the result
 * out, because the next access reuses the variant. Writes fill the variant first and then hand it
 * to the query. The worker functions build this accessor for a rule and pass it to the encoder,
 * decoder or remover the rule supplies; the remaining helpers delete groups of paths and stamp a
 * thumbnail's GPS directory.
 */
#include "rules/location/gps_properties.h"

#include <cstdint>

#include "meridel/result_codes.h"
#include "rules/common/callback_frame.h"
#include "rules/common/guard.h"
#include "rules/common/rule_callback.h"
#include "rules/common/scratch_value.h"
#include "rules/location/gps_paths.h"

namespace ipRulesNs {

// The value must not be null. Adopt takes over a reference without adding one, so the AddRef
// before it supplies the reference that the smart pointer later releases; the caller keeps its
// own.
GpsProperties::GpsProperties(CipMetadataQuery_i* metadata, CipVariant_i* value) noexcept
    : metadata_(metadata) {
    value->AddRef();
    value_ = ipCOMNs::ComPtr<CipVariant_i>::Adopt(value);
}

// Clearing first keeps an earlier value from being taken for this one. Pointers obtained from the
// variant before this call must not be used after it.
CipResult GpsProperties::read(const char16_t* path) {
    static_cast<void>(value_->Clear());
    return metadata_->GetValue(path, value_.get());
}

// A null string from a successful getter becomes empty text. On failure the output is left alone.
CipResult GpsProperties::readString(const char16_t* path, std::u16string* out) {
    CipResult rc = read(path);
    if (CipFailed(rc)) return rc;
    const char16_t* text = nullptr;
    rc = value_->GetString(&text);
    if (CipFailed(rc)) return rc;
    out->assign(text == nullptr ? u"" : text);
    return rc;
}

// As in the other numeric reads, an unavailable path and a value the getter rejects both come back
// as a failure code, from the query or from the getter.
CipResult GpsProperties::readUInt8(const char16_t* path, std::uint8_t* out) {
    const CipResult rc = read(path);
    return CipFailed(rc) ? rc : value_->GetUInt8(out);
}

CipResult GpsProperties::readUInt16(const char16_t* path, std::uint16_t* out) {
    const CipResult rc = read(path);
    return CipFailed(rc) ? rc : value_->GetUInt16(out);
}

CipResult GpsProperties::readUInt32(const char16_t* path, std::uint32_t* out) {
    const CipResult rc = read(path);
    return CipFailed(rc) ? rc : value_->GetUInt32(out);
}

CipResult GpsProperties::readURational(const char16_t* path, std::uint64_t* out) {
    const CipResult rc = read(path);
    return CipFailed(rc) ? rc : value_->GetURational(out);
}

namespace {

// The array the value holds, through its typed getter; the getter's code.
template <class T>
[[nodiscard]] CipResult TakeArray(CipVariant_i* value,
                                  CipResult (CipVariant_i::*get)(const T**, std::uint32_t*),
                                  std::vector<T>* out) {
    const T* items = nullptr;
    std::uint32_t count = 0;
    const CipResult rc = (value->*get)(&items, &count);
    if (CipFailed(rc)) return rc;
    // Copies the items, as the variant is reused. A null pointer gives an empty vector whatever
    // the count, which also avoids arithmetic on null.
    out->assign(items, items == nullptr ? items : items + count);
    return rc;
}

}  // namespace

CipResult GpsProperties::readURationalArray(const char16_t* path, std::vector<std::uint64_t>* out) {
    const CipResult rc = read(path);
    return CipFailed(rc) ? rc : TakeArray(value_.get(), &CipVariant_i::GetURationalArray, out);
}

CipResult GpsProperties::readUInt8Array(const char16_t* path, std::vector<std::uint8_t>* out) {
    const CipResult rc = read(path);
    return CipFailed(rc) ? rc : TakeArray(value_.get(), &CipVariant_i::GetUInt8Array, out);
}

// Accepts exactly three rationals, unsigned or signed. The unsigned getter is tried first, and
// anything but three items from it falls through to the signed one.
CipResult GpsProperties::readTimeStamp(const char16_t* path, std::array<std::uint64_t, 3>* out) {
    CipResult rc = read(path);
    if (CipFailed(rc)) return rc;
    const std::uint64_t* unsignedItems = nullptr;
    std::uint32_t count = 0;
    rc = value_->GetURationalArray(&unsignedItems, &count);
    if (CipSucceeded(rc) && count == 3 && unsignedItems != nullptr) {
        for (std::size_t i = 0; i < 3; ++i)
            (*out)[i] = unsignedItems[i];
        return cip::kOk;
    }
    const std::int64_t* signedItems = nullptr;
    // Reset so that a count left by the unsigned getter cannot pass for the signed array's.
    count = 0;
    rc = value_->GetSRationalArray(&signedItems, &count);
    if (CipSucceeded(rc) && count == 3 && signedItems != nullptr) {
        // The cast keeps the 64-bit pattern of each signed rational unchanged.
        for (std::size_t i = 0; i < 3; ++i)
            (*out)[i] = static_cast<std::uint64_t>(signedItems[i]);
        return cip::kOk;
    }
    // A failed signed getter returns its own code; a signed array that is null or has, say, two
    // items is malformed.
    return CipFailed(rc) ? rc : cip::kRuleMalformed;
}

namespace {

// Shared path of the typed writes: if the setter fails, the query is never called and the stored
// property stays as it was.
template <class Setter>
[[nodiscard]] CipResult WriteWith(CipMetadataQuery_i* metadata, CipVariant_i* value,
                                  const char16_t* path, Setter set) {
    static_cast<void>(value->Clear());
    const CipResult rc = set(value);
    if (CipFailed(rc)) return rc;
    return metadata->SetValue(path, value);
}

}  // namespace

CipResult GpsProperties::writeString(const char16_t* path, std::u16string_view text) {
    // A string_view need not end in a 0, while SetString receives only a pointer, so a terminated
    // copy is made and lives until the write is done.
    const std::u16string owned(text);
    return WriteWith(metadata_, value_.get(), path,
                     [&](CipVariant_i* v) { return v->SetString(owned.c_str()); });
}

CipResult GpsProperties::writeUInt8(const char16_t* path, std::uint8_t n) {
    return WriteWith(metadata_, value_.get(), path,
                     [&](CipVariant_i* v) { return v->SetUInt8(n); });
}

CipResult GpsProperties::writeUInt16(const char16_t* path, std::uint16_t n) {
    return WriteWith(metadata_, value_.get(), path,
                     [&](CipVariant_i* v) { return v->SetUInt16(n); });
}

CipResult GpsProperties::writeUInt32(const char16_t* path, std::uint32_t n) {
    return WriteWith(metadata_, value_.get(), path,
                     [&](CipVariant_i* v) { return v->SetUInt32(n); });
}

CipResult GpsProperties::writeURational(const char16_t* path, std::uint64_t n) {
    return WriteWith(metadata_, value_.get(), path,
                     [&](CipVariant_i* v) { return v->SetURational(n); });
}

CipResult GpsProperties::writeURationalArray(const char16_t* path, const std::uint64_t* items,
                                             std::uint32_t count) {
    return WriteWith(metadata_, value_.get(), path,
                     [&](CipVariant_i* v) { return v->SetURationalArray(items, count); });
}

CipResult GpsProperties::writeUInt8Array(const char16_t* path, const std::uint8_t* items,
                                         std::uint32_t count) {
    return WriteWith(metadata_, value_.get(), path,
                     [&](CipVariant_i* v) { return v->SetUInt8Array(items, count); });
}

CipResult GpsProperties::remove(const char16_t* path) {
    return metadata_->RemoveValue(path);
}

[[nodiscard]] CipResult RunMovieGpsWorker(CipMetadataQuery_i* metadata, std::int32_t mode,
                                          CipBinaryRecord_i* record, CipVariant_i* value,
                                          GpsCoder encode, GpsCoder decode,
                                          GpsRemover remove) noexcept {
    return RunInModes(mode, {kActs, kActs, kActs}, [&] {
        if (metadata == nullptr) return cip::kRuleNullPointer;
        // Removal works on the metadata alone and may come without a record.
        if (mode != kModeRemove && record == nullptr) return cip::kRuleNullPointer;
        ScratchValue scratch(metadata, value);
        // Must precede the accessor, whose constructor calls AddRef on the scratch variant.
        Check(scratch.status());
        GpsProperties properties(metadata, scratch.get());
        if (mode == kModeEncode) return encode(properties, record);
        if (mode == kModeDecode) return decode(properties, record);
        return remove(properties);
    });
}

[[nodiscard]] CipResult RunMovieGpsRemoval(CipMetadataQuery_i* metadata, std::int32_t mode,
                                           CipBinaryRecord_i* record, CipVariant_i* value,
                                           GpsRemover remove) noexcept {
    return RunInModes(mode, {Answers(cip::kOk), Answers(cip::kOk), kActs}, [&] {
        // Fills the worker's two coder parameters; the table has already answered encoding and
        // decoding with kOk, so only removal gets here.
        const GpsCoder nothingToCode = [](GpsProperties&, CipBinaryRecord_i*) { return cip::kOk; };
        return RunMovieGpsWorker(metadata, mode, record, value, nothingToCode, nothingToCode,
                                 remove);
    });
}

// Tries each path even after a success, and one success is enough for true. An empty list gives
// false.
bool RemoveAny(GpsProperties& properties, std::initializer_list<const char16_t*> paths) {
    bool removed = false;
    for (const char16_t* path : paths) {
        if (CipSucceeded(properties.remove(path))) removed = true;
    }
    return removed;
}

// The extra path is deleted only once one of the listed paths was, and its result is ignored. A
// movie holding nothing but the extra path keeps it and gets kRuleAbsent.
[[nodiscard]] CipResult RemoveAnyThen(GpsProperties& properties,
                                      std::initializer_list<const char16_t*> paths,
                                      const char16_t* also) {
    if (!RemoveAny(properties, paths)) return cip::kRuleAbsent;
    static_cast<void>(properties.remove(also));
    return cip::kOk;
}

[[nodiscard]] CipResult StampThumbnailGps(GpsProperties& properties, const char16_t* statusPath,
                                          const char16_t* versionPath) {
    CipMetadataQuery_i* metadata = properties.metadata();
    // A separate variant, so this lookup leaves the accessor's shared one alone.
    ipCOMNs::ComPtr<CipVariant_i> makerNote;
    CipResult rc = ScratchValue::Make(metadata, makerNote);
    if (CipFailed(rc)) return rc;
    if (!makerNote) return cip::kRuleNullPointer;
    // An absent maker note, or one that cannot be read as a number, counts as 0 and lets the stamp
    // go ahead; only exactly 1 suppresses it.
    std::uint32_t suppress = 0;
    if (CipSucceeded(metadata->GetValue(gps_paths::kMakerNoteThumbnailGps, makerNote.get()))) {
        if (CipFailed(makerNote->GetUInt32(&suppress))) suppress = 0;
    }
    const std::uint32_t subKey = metadata->GetSubKey();
    constexpr std::uint32_t kNoThumbnailGpsA = 0x01140000;
    constexpr std::uint32_t kNoThumbnailGpsB = 0x01668000;
    // The signed comparison catches sub keys with the top bit set, from 0x80000000 up; the two
    // constants must match exactly. Skipping returns kOk, so the caller cannot tell it from a
    // written stamp.
    if (suppress == 1 || static_cast<std::int32_t>(subKey) < 0 || subKey == kNoThumbnailGpsA ||
        subKey == kNoThumbnailGpsB)
        return cip::kOk;
    // The status goes first; if it fails, the version is not written.
    rc = properties.writeString(statusPath, u"A");
    if (CipFailed(rc)) return rc;
    static constexpr std::uint8_t kVersion[4] = {2, 3, 0, 0};
    rc = properties.writeUInt8Array(versionPath, kVersion, 4);
    // Other success codes are folded into kOk.
    return CipFailed(rc) ? rc : cip::kOk;
}

}  // namespace ipRulesNs
