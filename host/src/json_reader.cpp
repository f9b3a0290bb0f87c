/*
 * Turns JSON text into a tree of JsonValue by recursive descent over one forward-moving position.
 * ParseJson clears the result and hands it to a JsonParser, which reads one value and then insists
 * on the end of the text. ParseValue picks the reader for the first character, and the object and
 * array readers call it again for what they contain. Line and column move with the position, so
 * values and errors can be located. The first failure ends the parse: its message goes to the
 * JsonError and false travels back up.
 */
#include "json_reader.h"

#include "meridel_host/utf.h"

namespace ipHostNs {

// Searches the members in document order. A value that is not an object has no members and gives
// nullptr. The pointer goes into members and stays good only until that vector changes.
const JsonValue* JsonValue::Member(std::string_view key) const {
    for (const JsonMember& member : members) {
        if (member.key == key) return &member.value;
    }
    return nullptr;
}

namespace {

// The error messages in ParseObject and ParseArray spell this number out, so they have to change
// with it.
constexpr int kMaxDepth = 64;

class JsonParser {
  public:
    JsonParser(std::string_view text, JsonError& error) : text_(text), error_(error) {}

    bool ParseDocument(JsonValue& out) {
        // A UTF-8 byte order mark is not JSON, but editors write one; it carries nothing.
        if (text_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
        SkipSpace();
        if (!ParseValue(out, 0)) return false;
        SkipSpace();
        if (pos_ != text_.size()) return Fail("unexpected text after the end of the document");
        return true;
    }

  private:
    // Reports the current position, so callers check a character before they advance past it.
    bool Fail(std::string message) {
        error_ = {line_, column_, std::move(message)};
        return false;
    }

    bool AtEnd() const { return pos_ >= text_.size(); }
    // The '\0' at the end matches no character the grammar looks for, so callers can compare
    // without testing AtEnd first.
    char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }

    // Needs a byte to be left. For the bytes C3 A9, which are one character, the first adds a
    // column and the second, a continuation byte, does not.
    void Advance() {
        const auto byte = static_cast<unsigned char>(text_[pos_++]);
        if (byte == '\n') {
            ++line_;
            column_ = 1;
        } else if ((byte & 0xC0) != 0x80) {
            ++column_;  // columns count characters, not the bytes of one
        }
    }

    void SkipSpace() {
        while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')) {
            Advance();
        }
    }

    // Compares the whole word before moving, so the error points at its first letter. Text that
    // runs on, as in "truex", passes here and is refused by the caller at the x.
    bool Expect(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word) {
            return Fail("unknown literal (expected " + std::string(word) + ")");
        }
        for (std::size_t i = 0; i < word.size(); ++i)
            Advance();
        return true;
    }

    // Expects white space to be skipped already, since the position recorded here is that of the
    // value. out must be freshly made: "false" leaves boolean at its default, and ParseString
    // appends.
    bool ParseValue(JsonValue& out, int depth) {
        out.line = line_;
        out.column = column_;
        if (AtEnd()) return Fail("unexpected end of the document (expected a value)");
        switch (Peek()) {
            case '{':
                // The document starts at depth 0, so the outermost container is level 1, the 64th
                // nested one passes and the 65th is refused.
                return ParseObject(out, depth + 1);
            case '[':
                return ParseArray(out, depth + 1);
            case '"':
                out.kind = JsonValue::Kind::kString;
                return ParseString(out.string);
            case 't':
                out.kind = JsonValue::Kind::kBool;
                out.boolean = true;
                return Expect("true");
            case 'f':
                out.kind = JsonValue::Kind::kBool;
                return Expect("false");
            case 'n':
                out.kind = JsonValue::Kind::kNull;
                return Expect("null");
            default:
                if (Peek() == '-' || (Peek() >= '0' && Peek() <= '9')) return ParseNumber(out);
                return Fail(std::string("unexpected character '") + Peek() +
                            "' (expected a value)");
        }
    }

    bool ParseObject(JsonValue& out, int depth) {
        if (depth > kMaxDepth) return Fail("nesting deeper than 64 levels");
        out.kind = JsonValue::Kind::kObject;
        Advance();  // '{'
        SkipSpace();
        if (Peek() == '}') {
            Advance();
            return true;
        }
        while (true) {
            // After a comma the loop comes back here, so a '}' directly after it is refused.
            if (Peek() != '"') return Fail("expected a member name in double quotes");
            JsonMember member;
            member.line = line_;
            member.column = column_;
            std::u16string key;
            if (!ParseString(key)) return false;
            member.key = Utf8FromUtf16(key);
            if (out.Member(member.key) != nullptr) {
                error_ = {member.line, member.column, "duplicate member \"" + member.key + "\""};
                return false;
            }
            SkipSpace();
            if (Peek() != ':') return Fail("expected ':' after the member name");
            Advance();
            SkipSpace();
            if (!ParseValue(member.value, depth)) return false;
            out.members.push_back(std::move(member));
            SkipSpace();
            if (Peek() == ',') {
                Advance();
                SkipSpace();
                continue;
            }
            if (Peek() == '}') {
                Advance();
                return true;
            }
            return Fail("expected ',' or '}' after an object member");
        }
    }

    bool ParseArray(JsonValue& out, int depth) {
        if (depth > kMaxDepth) return Fail("nesting deeper than 64 levels");
        out.kind = JsonValue::Kind::kArray;
        Advance();  // '['
        SkipSpace();
        if (Peek() == ']') {
            Advance();
            return true;
        }
        while (true) {
            // The element is filled in place. Parsing it adds only to its own vectors, so the
            // reference from back() stays valid.
            out.items.emplace_back();
            if (!ParseValue(out.items.back(), depth)) return false;
            SkipSpace();
            if (Peek() == ',') {
                Advance();
                SkipSpace();
                continue;
            }
            if (Peek() == ']') {
                Advance();
                return true;
            }
            return Fail("expected ',' or ']' after an array element");
        }
    }

    bool Digits() {
        if (!(Peek() >= '0' && Peek() <= '9')) return false;
        while (Peek() >= '0' && Peek() <= '9')
            Advance();
        return true;
    }

    // Checks the form and keeps the text without converting it, so nothing is rounded or
    // overflows. "-1.5e+3" is stored as those seven characters.
    bool ParseNumber(JsonValue& out) {
        out.kind = JsonValue::Kind::kNumber;
        const std::size_t start = pos_;
        if (Peek() == '-') Advance();
        // A leading 0 must stand alone: "0.5" and "-0" pass, "012" fails at the 1.
        if (Peek() == '0') {
            Advance();
            if (Peek() >= '0' && Peek() <= '9') return Fail("a number may not start with 0");
        } else if (!Digits()) {
            return Fail("expected a digit");
        }
        if (Peek() == '.') {
            Advance();
            if (!Digits()) return Fail("expected a digit after the decimal point");
        }
        if (Peek() == 'e' || Peek() == 'E') {
            Advance();
            if (Peek() == '+' || Peek() == '-') Advance();
            if (!Digits()) return Fail("expected a digit in the exponent");
        }
        out.number = std::string(text_.substr(start, pos_ - start));
        return true;
    }

    int HexValue(char c) const {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // Appends the UTF-8 sequence at the current position as UTF-16; false (without moving)
    // for a malformed sequence, so that the error points at its first byte.
    bool TakeUtf8(std::u16string& out) {
        // The lead byte gives the length: C3 means 2, E2 means 3, F0 means 4. A stray continuation
        // byte such as A9 falls through to 1 and is refused, as is a sequence cut off by the end
        // of the text.
        const auto lead = static_cast<unsigned char>(Peek());
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        std::u16string decoded;
        if (length == 1 || text_.size() - pos_ < length ||
            !Utf16FromUtf8(text_.substr(pos_, length), decoded)) {
            return false;
        }
        out += decoded;
        for (std::size_t i = 0; i < length; ++i)
            Advance();
        return true;
    }

    bool ParseString(std::u16string& out) {
        Advance();  // opening quote
        while (true) {
            // Has to come before the control character test, which would otherwise take Peek's
            // '\0' at the end for one.
            if (AtEnd()) return Fail("unterminated string");
            const char c = Peek();
            if (static_cast<unsigned char>(c) < 0x20) {
                return Fail("control character in a string (write it as an escape)");
            }
            if (c == '"') {
                Advance();
                return true;
            }
            if (static_cast<unsigned char>(c) >= 0x80) {
                if (!TakeUtf8(out)) return Fail("malformed UTF-8 in a string");
                continue;
            }
            if (c != '\\') {
                out.push_back(static_cast<char16_t>(c));
                Advance();
                continue;
            }
            Advance();
            if (AtEnd()) return Fail("unterminated string");
            const char escape = Peek();
            switch (escape) {
                case '"':
                case '\\':
                case '/':
                    out.push_back(static_cast<char16_t>(escape));
                    break;
                case 'b':
                    out.push_back(u'\b');
                    break;
                case 'f':
                    out.push_back(u'\f');
                    break;
                case 'n':
                    out.push_back(u'\n');
                    break;
                case 'r':
                    out.push_back(u'\r');
                    break;
                case 't':
                    out.push_back(u'\t');
                    break;
                case 'u': {
                    unsigned unit = 0;
                    for (int i = 0; i < 4; ++i) {
                        Advance();
                        const int digit = AtEnd() ? -1 : HexValue(Peek());
                        if (digit < 0) return Fail("expected four hexadecimal digits after \\u");
                        unit = unit * 16 + static_cast<unsigned>(digit);
                    }
                    out.push_back(static_cast<char16_t>(unit));
                    break;
                }
                default:
                    return Fail(std::string("unknown escape \\") + escape);
            }
            Advance();
        }
    }

    std::string_view text_;
    JsonError& error_;
    std::size_t pos_ = 0;
    int line_ = 1;
    int column_ = 1;
};

}  // namespace

// After a failure out holds what was read up to that point. error is written only on failure.
bool ParseJson(std::string_view text, JsonValue& out, JsonError& error) {
    out = JsonValue{};
    return JsonParser(text, error).ParseDocument(out);
}

}  // namespace ipHostNs
