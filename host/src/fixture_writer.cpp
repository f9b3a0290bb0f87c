// Writing fixtures: a metadata object as the JSON that LoadFixture reads back to the same
// content, one property per line in document order.
#include <cstdio>

#include "fixture_values.h"
#include "json_writer.h"
#include "meridel_host/fixture.h"
#include "meridel_host/utf.h"
#include "packet_object.h"

namespace ipHostNs {

namespace {

std::string Hex(std::uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "\"0x%0*X\"", digits, value);
    return text;
}

void StartEntry(std::string& out, bool& first, const std::u16string& path,
                const std::string& type) {
    out += first ? "\n    " : ",\n    ";
    first = false;
    out += "{\"path\": ";
    AppendJsonString(out, path);
    out += ", \"type\": \"" + type + "\"";
}

void AppendEntry(std::string& out, bool& first, const std::u16string& path, const std::string& type,
                 const Value* value) {
    StartEntry(out, first, path, type);
    if (value != nullptr) {
        out += ", \"value\": ";
        AppendFixtureValue(out, *value);
    }
    out += '}';
}

void AppendObjectEntry(std::string& out, bool& first, const std::u16string& path,
                       std::string_view bytes) {
    StartEntry(out, first, path, "object");
    out += ", \"value\": ";
    AppendHexBytes(out, bytes);
    out += '}';
}

}  // namespace

std::string SaveFixture(const MetadataObject& metadata) {
    std::string out = "{\n  \"format\": " + Hex(metadata.Format(), 3);
    out += ",\n  \"subKey\": " + Hex(metadata.SubKey(), 1);
    if (metadata.ContainerFormat() != 0 || metadata.ContainerKind() != 0) {
        out += ",\n  \"container\": {\"format\": " + Hex(metadata.ContainerFormat(), 4) +
               ", \"kind\": " + std::to_string(metadata.ContainerKind()) + "}";
    }
    if (metadata.StrictTyping()) out += ",\n  \"strictTyping\": true";
    if (const auto packet = metadata.Packet()) {
        std::u16string text;
        if (Utf16FromUtf8(*packet, text)) {
            out += ",\n  \"packet\": ";
            AppendJsonString(out, text);
        } else {
            out += ",\n  \"packetHex\": ";
            AppendHexBytes(out, *packet);
        }
    }
    out += ",\n  \"properties\": [";
    bool first = true;
    for (const NodeEntry& node : metadata.Nodes()) {
        // Items of an XMP array that holds a value come back from the array's value.
        if (node.derived) continue;
        const auto type = node.value ? FixtureTypeName(*node.value) : std::nullopt;
        std::string objectBytes;
        if (type) {
            AppendEntry(out, first, node.path, *type, type == "empty" ? nullptr : &*node.value);
        } else if (node.value && node.value->type() == CipVT_Interface &&
                   CipSucceeded(CollectObjectBytes(node.value->object(), objectBytes))) {
            // An object is written as the bytes it saves, and loaded as a host object that
            // saves them again.
            AppendObjectEntry(out, first, node.path, objectBytes);
        } else if (!node.hasChildren && node.path != u"/") {
            // A node without a value, or with an object that saves nothing: its place in the
            // tree is kept (a node with children is implied by them).
            AppendEntry(out, first, node.path, "node", nullptr);
        }
    }
    out += first ? "]\n}\n" : "\n  ]\n}\n";
    return out;
}

}  // namespace ipHostNs
