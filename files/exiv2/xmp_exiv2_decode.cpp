/*
 * Decodes a packet with Exiv2's XMP toolkit and brings each property into the XmpRecord form that
 * LeavesFromRecords turns into leaves. RecordOf sorts a property into array, language alternative,
 * container or simple value, with FormOf telling its container form. The toolkit's log lines are
 * caught during the call so that a refusal can name its reason.
 */
#include "exiv2/xmp_exiv2_decode.h"

#include <exiv2/exiv2.hpp>

#include "exiv2/exiv2_runtime.h"
#include "xmp/xmp_records.h"

namespace ipFilesNs {
namespace {

XmpForm FormOf(const Exiv2::Xmpdatum& d) {
    switch (d.typeId()) {
        case Exiv2::xmpBag:
            return XmpForm::Bag;
        case Exiv2::xmpSeq:
            return XmpForm::Seq;
        case Exiv2::xmpAlt:
        case Exiv2::langAlt:
            return XmpForm::Alt;
        // Exiv2 gives a structure, or an array whose items have keys of their own, as a text value
        // that carries the form in its flags, so the type alone does not decide here.
        case Exiv2::xmpText: {
            const auto* text = dynamic_cast<const Exiv2::XmpTextValue*>(&d.value());
            if (text == nullptr) return XmpForm::None;
            if (text->xmpStruct() == Exiv2::XmpValue::xsStruct) return XmpForm::Struct;
            switch (text->xmpArrayType()) {
                case Exiv2::XmpValue::xaBag:
                    return XmpForm::Bag;
                case Exiv2::XmpValue::xaSeq:
                    return XmpForm::Seq;
                case Exiv2::XmpValue::xaAlt:
                    return XmpForm::Alt;
                default:
                    return XmpForm::None;
            }
        }
        default:
            return XmpForm::None;
    }
}

XmpRecord RecordOf(const Exiv2::Xmpdatum& d) {
    XmpRecord r;
    r.key = d.key();
    r.form = FormOf(d);
    switch (d.typeId()) {
        case Exiv2::xmpBag:
        case Exiv2::xmpSeq:
        case Exiv2::xmpAlt:
            r.kind = XmpRecord::Kind::Array;
            for (long i = 0; i < d.count(); ++i)
                r.values.push_back(d.toString(i));
            break;
        case Exiv2::langAlt: {
            r.kind = XmpRecord::Kind::LangAlt;
            if (const auto* alt = dynamic_cast<const Exiv2::LangAltValue*>(&d.value())) {
                // The default text goes first whatever the map's order, since readers of the
                // leaves take the first item as the default.
                auto def = alt->value_.find("x-default");
                if (def != alt->value_.end()) r.values.push_back(def->second);
                for (const auto& [lang, text] : alt->value_)
                    if (lang != "x-default") r.values.push_back(text);
            }
            break;
        }
        default:
            // A text value with a form is the head of a container and gets no values of its own.
            if (r.form != XmpForm::None) {
                r.kind = XmpRecord::Kind::Container;
            } else {
                r.values.push_back(d.toString());
            }
            break;
    }
    return r;
}

}  // namespace

Status DecodeXmpWithExiv2(std::string_view packet, std::vector<XmpLeaf>* leaves) {
    EnsureExiv2();
    auto xmpLock = LockXmpToolkit();
    // The toolkit's reason for a refusal reaches only the log.
    std::string reason;
    // Each line overwrites the one before, so reason ends up holding the last line logged.
    const LogSink sink = [&reason](std::string_view line) { reason = std::string(line); };
    // The scope is given the address of sink, so sink is declared first and is destroyed after it.
    Exiv2LogScope log(&sink);
    try {
        Exiv2::XmpData data;
        if (Exiv2::XmpParser::decode(data, std::string(packet)) != 0)
            return Status::Error("the XMP packet could not be parsed: " + reason);
        std::vector<XmpRecord> records;
        for (const auto& d : data)
            records.push_back(RecordOf(d));
        // leaves is first touched here, so a failure in the steps above leaves it as it was.
        LeavesFromRecords(records, leaves);
        return Status::Ok();
    } catch (const Exiv2::AnyError& e) {
        return Status::Error(std::string("the XMP packet could not be read: ") + e.what());
    } catch (...) {
        return Status::Error("the XMP packet could not be read");
    }
}

}  // namespace ipFilesNs
