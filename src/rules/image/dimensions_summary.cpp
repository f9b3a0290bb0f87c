// The image size summary answered for the size query 0x40000014: every width and height the
// file carries, each at the width it is stored with.
#include "com/com_ptr.h"
#include "rules/common/guard.h"
#include "rules/common/record_bytes.h"
#include "rules/common/record_header.h"
#include "rules/common/scratch_value.h"
#include "rules/image/dimensions.h"

namespace ipRulesNs {
namespace {

constexpr std::size_t kSummarySize = 60;

// Fills the summary. A source is queried once per field width; a field whose property is stored
// with another width stays 0, because the typed getters read only their own type.
class SummaryBuilder {
  public:
    SummaryBuilder(CipMetadataQuery_i* metadata, CipVariant_i* value)
        : metadata_(metadata), value_(value), record_(QueryRecord(kSummarySize)) {}

    // Whether the query succeeded (exactly 0); the typed read may still leave the field 0.
    bool query16(const char16_t* path, std::size_t offset) {
        if (!found(path)) return false;
        std::uint16_t v = 0;
        if (value_->GetUInt16(&v) == cip::kOk) record_.putU16(offset, v);
        return true;
    }
    bool query32(const char16_t* path, std::size_t offset) {
        if (!found(path)) return false;
        std::uint32_t v = 0;
        if (value_->GetUInt32(&v) == cip::kOk) record_.putU32(offset, v);
        return true;
    }
    // A source with a fallback path queried when the first is absent.
    bool query16(const char16_t* path, const char16_t* fallback, std::size_t offset) {
        return query16(path, offset) || query16(fallback, offset);
    }
    bool query32(const char16_t* path, const char16_t* fallback, std::size_t offset) {
        return query32(path, offset) || query32(fallback, offset);
    }

    bool anyFound() const { return anyFound_; }
    RecordWriter& record() { return record_; }

  private:
    bool found(const char16_t* path) {
        static_cast<void>(value_->Clear());
        const bool ok = metadata_->GetValue(path, value_) == cip::kOk;
        anyFound_ = anyFound_ || ok;
        return ok;
    }

    CipMetadataQuery_i* metadata_;
    CipVariant_i* value_;
    RecordWriter record_;
    bool anyFound_ = false;
};

bool InFamily(std::uint32_t format, std::uint32_t family) {
    return (format & 0xFF00) == family;
}

// Formats whose segments and directories the summary reads by their usual paths.
bool ServesAllSources(std::uint32_t format) {
    return InFamily(format, 0x200) || InFamily(format, 0x300) || InFamily(format, 0x600) ||
           InFamily(format, 0x800) || format == 0x10F || format == 0x110;
}

void QueryAllSources(SummaryBuilder& s) {
    s.query16(u"/$(EXIF)/interop/{ushort=0x1001}", 12);
    s.query32(u"/$(EXIF)/interop/{ushort=0x1001}", 16);
    s.query16(u"/$(EXIF)/interop/{ushort=0x1002}", 14);
    s.query32(u"/$(EXIF)/interop/{ushort=0x1002}", 20);
    s.query32(u"/app1/[1]ifd/{ushort=0x0201}", 52);
    s.query32(u"/app1/[1]ifd/{ushort=0x0202}", 56);
    s.query16(u"/sof/width", 24);
    s.query16(u"/sof/height", 26);
    s.query16(u"/$(EXIF)/{ushort=0xA002}", 28);
    s.query32(u"/$(EXIF)/{ushort=0xA002}", 32);
    s.query16(u"/$(EXIF)/{ushort=0xA003}", 30);
    s.query32(u"/$(EXIF)/{ushort=0xA003}", 36);
    s.query16(u"/$(IFD)/{ushort=0x0100}", 40);
    s.query32(u"/$(IFD)/{ushort=0x0100}", 44);
    s.query16(u"/$(IFD)/{ushort=0x0101}", 42);
    s.query32(u"/$(IFD)/{ushort=0x0101}", 48);
}

void QueryFamily9Sources(SummaryBuilder& s) {
    s.query16(u"/$(IFD)/{ushort=0x0100}", u"/$(EXIF)/{uint=0xa002}", 40);
    s.query32(u"/$(IFD)/{ushort=0x0100}", u"/$(EXIF)/{uint=0xa002}", 44);
    s.query16(u"/$(IFD)/{ushort=0x0101}", u"/$(EXIF)/{uint=0xa003}", 42);
    s.query32(u"/$(IFD)/{ushort=0x0101}", u"/$(EXIF)/{uint=0xa003}", 48);
}

}  // namespace

[[nodiscard]] CipResult RuleImageSize(CipMetadataQuery_i* metadata, std::int32_t,
                                      CipBinaryRecord_i* record, CipVariant_i*) noexcept {
    return Guarded([&] {
        if (metadata == nullptr || record == nullptr) return cip::kRuleNullPointer;
        ipCOMNs::ComPtr<CipVariant_i> value;
        const CipResult made = ScratchValue::Make(metadata, value);
        if (made != cip::kOk) return made;
        if (!value) return cip::kRuleNullPointer;

        const std::uint32_t format = metadata->GetFormat();
        SummaryBuilder summary(metadata, value.get());
        if (ServesAllSources(format)) {
            QueryAllSources(summary);
        } else if (format == 0x10E) {
            summary.query32(u"/ImageProp/{ushort=0x1810}[0]", 44);
            summary.query32(u"/ImageProp/{ushort=0x1810}[1]", 48);
        } else if (InFamily(format, 0x900)) {
            QueryFamily9Sources(summary);
        } else {
            return cip::kValueAbsent;
        }
        if (!summary.anyFound()) return cip::kValueAbsent;

        RecordWriter& out = summary.record();
        out.putU32(8, format);
        return FailureOnly(
            out.writeTo(record));  // the header words are rewritten by the walk's closing step
    });
}

}  // namespace ipRulesNs
