#include "tiff/movable_note.h"

#include <cstring>
#include <set>
#include <string_view>

#include "common/checked.h"
#include "tiff/tiff_structure.h"

namespace ipFilesNs::tiff {
namespace {

constexpr std::uint32_t kMaxNoteEntries = 1024;
constexpr int kMaxDepth = 3;

struct Form {
    const char* group;
    std::string_view signature;
    std::uint64_t base;     // offsets count from this many bytes into the note
    std::size_t orderAt;    // where its byte-order mark lies; 0: always little-endian
    std::uint64_t ifdAt;    // where the directory lies (from base), or
    std::size_t ifdFromAt;  // where the offset of the directory is read (0: ifdAt holds it)
    // Entries of a directory that point at sub-directories, and the offset/length pair of a
    // data block in the sub-directory of that tag, both relative to base.
    std::initializer_list<std::uint16_t> subDirectories;
    struct DataBlock {
        std::uint16_t directory, offset, length;
    };
    std::initializer_list<DataBlock> blocks;
};

using namespace std::string_view_literals;

const Form kForms[] = {
    // A TIFF header of its own ten bytes in; the preview directory 0x0011 with its image.
    {"Nikon3", "Nikon\0\x02"sv, 10, 10, 0, 14, {0x0011}, {{0x0011, 0x0201, 0x0202}}},
    {"Fujifilm", "FUJIFILM"sv, 0, 0, 0, 8, {}, {}},
    // The equipment, camera-settings, raw and image-processing directories; the preview the
    // camera-settings directory points at.
    {"Olympus2",
     "OLYMPUS\0"sv,
     0,
     8,
     12,
     0,
     {0x2010, 0x2020, 0x2030, 0x2031, 0x2040, 0x2050},
     {{0x2020, 0x0101, 0x0102}}},
    {"Apple", "Apple iOS\0"sv, 0, 12, 14, 0, {}, {}},
};

bool StartsWith(std::span<const std::uint8_t> b, std::string_view magic) {
    return b.size() >= magic.size() && std::memcmp(b.data(), magic.data(), magic.size()) == 0;
}

class Walk {
  public:
    Walk(const Form& form, std::span<const std::uint8_t> space, bool be)
        : form_(form), space_(space), be_(be) {}

    // tag: the entry that points here (0 for the note's own directory).
    Status Directory(std::uint64_t at, const std::string& path, int depth, std::uint16_t tag) {
        if (depth > kMaxDepth) return Status::Error(path + ": directories nested too deep");
        if (!seen_.insert(at).second) return Status::Error(path + ": a loop");
        tiff::Directory d;
        Status read = ReadDirectoryAt(space_, at, be_, path, kMaxNoteEntries, &d);
        if (!read.ok()) return read;
        for (const Entry& e : d.entries) {
            if (e.type == 13 || Listed(form_.subDirectories, e.tag)) {
                const std::string sub = path + "/" + TagHex(e.tag);
                if (e.type == 7) {
                    // The directory is the value itself; its offsets still count from base.
                    Status s = Directory(e.valueOffset, sub, depth + 1, e.tag);
                    if (!s.ok()) return s;
                } else if ((e.type == 4 || e.type == 13) && e.count == 1) {
                    Status s =
                        Directory(ReadNumber(space_, e.valueOffset, 4, be_), sub, depth + 1, e.tag);
                    if (!s.ok()) return s;
                } else if (e.type == 13) {
                    return Status::Error(sub + ": " + std::to_string(e.count) +
                                         " directory pointers");
                }
            }
        }
        for (const auto& [directory, offsetTag, lengthTag] : form_.blocks) {
            if (directory != tag) continue;
            const Entry* o = d.Find(offsetTag);
            const Entry* n = d.Find(lengthTag);
            if (o == nullptr || n == nullptr) continue;
            const unsigned ow = TypeSize(o->type), nw = TypeSize(n->type);
            if (ow != 4 || nw != 4 || o->count != 1 || n->count != 1)
                return Status::Error(path + "/" + TagHex(offsetTag) + ": not one offset");
            const std::uint64_t start = ReadNumber(space_, o->valueOffset, 4, be_);
            const std::uint64_t size = ReadNumber(space_, n->valueOffset, 4, be_);
            if (size != 0 && !RangeFits(start, size, space_.size()))
                return Status::Error(path + "/" + TagHex(offsetTag) + ": its block of " +
                                     std::to_string(size) + " bytes lies outside the note");
        }
        return Status::Ok();
    }

  private:
    static bool Listed(std::initializer_list<std::uint16_t> tags, std::uint16_t tag) {
        for (std::uint16_t t : tags)
            if (t == tag) return true;
        return false;
    }

    const Form& form_;
    std::span<const std::uint8_t> space_;
    bool be_;
    std::set<std::uint64_t> seen_;
};

}  // namespace

Status CheckNoteMovable(std::span<const std::uint8_t> note, bool mainBigEndian, std::string* form) {
    form->clear();
    for (const Form& f : kForms) {
        if (!StartsWith(note, f.signature)) continue;
        *form = f.group;
        bool be = mainBigEndian;
        if (f.orderAt == 0) {
            be = false;
        } else {
            if (!RangeFits(f.orderAt, 2, note.size()))
                return Status::Error("maker note (" + *form + "): cut short");
            if (note[f.orderAt] == 'M' && note[f.orderAt + 1] == 'M')
                be = true;
            else if (note[f.orderAt] == 'I' && note[f.orderAt + 1] == 'I')
                be = false;
            else
                return Status::Error("maker note (" + *form + "): no byte-order mark");
        }
        if (f.base > note.size()) return Status::Error("maker note (" + *form + "): cut short");
        const auto space = note.subspan(static_cast<std::size_t>(f.base));
        std::uint64_t at = f.ifdAt;
        if (f.ifdFromAt != 0) {
            if (!RangeFits(f.ifdFromAt, 4, note.size()))
                return Status::Error("maker note (" + *form + "): cut short");
            at = ReadNumber(note, f.ifdFromAt, 4, be);
        }
        Walk walk(f, space, be);
        Status s = walk.Directory(at, "makernote", 0, 0);
        if (!s.ok())
            return Status::Error("its maker note (" + *form +
                                 ") does not lie whole inside itself: " + s.message);
        return Status::Ok();
    }
    return Status::Error("its maker note holds offsets that only make sense where they are");
}

}  // namespace ipFilesNs::tiff
