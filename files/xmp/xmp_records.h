// The flat form both XMP readers give a packet in, one record per node in the order a walk of
// the packet's property tree visits them, keyed as "Xmp.<prefix>.<path>"
// ("Xmp.mwg-rs.Regions/mwg-rs:RegionList[1]/mwg-rs:Name"), and the leaves made from it.
#pragma once

#include <string>
#include <vector>

#include "xmp/xmp_codec.h"

namespace ipFilesNs {

enum class XmpForm { None, Struct, Bag, Seq, Alt };

struct XmpRecord {
    enum class Kind {
        Text,       // a simple value: values[0]
        Container,  // a structure or an array whose items follow as their own records
        Array,      // an array of simple values: the items, in order
        LangAlt,    // a language alternative: the default text first, then the others
    };
    std::string key;
    Kind kind = Kind::Text;
    XmpForm form = XmpForm::None;
    std::vector<std::string> values;  // UTF-8
};

// A step of a record's key: a qualified name, or an item index (> 0).
struct XmpKeyStep {
    std::string name;
    long item = 0;
};

// The steps of "Xmp.<prefix>.<rest>"; false for a qualifier key ("/?xml:lang") or a malformed one.
bool SplitXmpKey(const std::string& key, std::vector<XmpKeyStep>* steps);

// The leaves of the records: simple values, arrays of simple values and empty arrays.
void LeavesFromRecords(const std::vector<XmpRecord>& records, std::vector<XmpLeaf>* leaves);

}  // namespace ipFilesNs
