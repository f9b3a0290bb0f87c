/*
 * Picks out or overwrites single elements of an array value by index. Both operations check the
 * indexes against the element count before they change their target, so a failing call leaves it
 * as it was. Several selected elements are first copied out as scalars and then joined by
 * ArrayOfScalars into one array of the same base type.
 */
#include "element_access.h"

#include <string>

#include "meridel_host/reference_host.h"

namespace ipHostNs {

// The base alone decides which accessor is used, and front() is taken without a check, so each
// scalar must really be of that base. An empty list gives an empty array.
Value ArrayOfScalars(std::uint16_t base, const std::vector<const Value*>& scalars) {
    if (base == CipVT_String) {
        std::vector<std::u16string> texts;
        texts.reserve(scalars.size());
        for (const Value* v : scalars)
            texts.push_back(v->strings().front());
        return Value::StringArray(std::move(texts));
    }
    if (base == CipVT_Interface) {
        std::vector<CipUnknown_i*> objects;
        objects.reserve(scalars.size());
        for (const Value* v : scalars)
            objects.push_back(v->object());
        return Value::InterfaceArray(objects);
    }
    std::vector<std::uint64_t> words;
    words.reserve(scalars.size());
    for (const Value* v : scalars)
        words.push_back(v->numbers().front());
    return Value::Array(base, std::move(words));
}

// Indexes may repeat and come in any order: 2, 0, 2 on [10, 20, 30] gives [30, 10, 30]. An empty
// index list gives an empty array, not the whole value.
CipResult SelectElements(const Value& value, const std::vector<std::uint32_t>& indexes,
                         Value& out) {
    for (std::uint32_t index : indexes) {
        if (index >= value.count()) return kHostAbsent;
    }
    if (indexes.size() == 1) {
        out = value.element(indexes.front());
        return 0;
    }
    std::vector<Value> elements;
    elements.reserve(indexes.size());
    for (std::uint32_t index : indexes)
        elements.push_back(value.element(index));
    // These pointers refer into elements, so they are taken only once that vector has stopped
    // growing.
    std::vector<const Value*> scalars;
    for (const Value& element : elements)
        scalars.push_back(&element);
    out = ArrayOfScalars(value.baseType(), scalars);
    return 0;
}

CipResult ReplaceElements(Value& value, const std::vector<std::uint32_t>& indexes,
                          const Value& replacement) {
    for (std::uint32_t index : indexes) {
        if (index >= value.count()) return kHostAbsent;
    }
    if (replacement.baseType() != value.baseType()) return kHostTypeRefused;
    if (indexes.size() == 1) {
        if (replacement.isArray()) return kHostTypeRefused;
        return value.setElement(indexes.front(), replacement) ? 0 : kHostTypeRefused;
    }
    if (!replacement.isArray() || replacement.count() != indexes.size()) return kHostTypeRefused;
    // The changes go into a copy, so that a refusal halfway through doesn't leave value partly
    // replaced. If an index occurs twice, the later replacement element wins.
    Value updated = value;
    for (std::size_t i = 0; i < indexes.size(); ++i) {
        if (!updated.setElement(indexes[i], replacement.element(static_cast<std::uint32_t>(i)))) {
            return kHostTypeRefused;
        }
    }
    value = std::move(updated);
    return 0;
}

}  // namespace ipHostNs
