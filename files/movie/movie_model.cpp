/*
 * Moves metadata between the box tree and the metadata object by calling one handler per family of
 * boxes. Loading runs the handlers in turn to fill the object. Applying first collects the paths
 * that differ from the snapshot into a pending set, then lets each handler take the paths it
 * stores. Whatever is still pending at the end has no place in the movie and makes the edit fail.
 */
#include "movie/movie_model.h"

#include <algorithm>

#include "movie/movie_values.h"
#include "movie/text_codec.h"

namespace ipFilesNs::movie {

using bmff::Box;

// Matches whole path steps: "/moov/udta/loci" is under "/moov/udta", but "/moov/udtaX" is not. A
// prefix that itself ends in "/" or ":" needs no separator after it.
bool IsUnder(std::u16string_view path, std::u16string_view prefix) {
    if (path.size() < prefix.size() || path.substr(0, prefix.size()) != prefix) return false;
    return path.size() == prefix.size() || path[prefix.size()] == u'/' || prefix.back() == u'/' ||
           prefix.back() == u':';
}

bool EditContext::Take(const std::u16string& prefix) {
    bool any = false;
    for (auto it = pending.begin(); it != pending.end();) {
        if (IsUnder(*it, prefix)) {
            it = pending.erase(it);
            any = true;
        } else {
            ++it;
        }
    }
    return any;
}

std::vector<std::u16string> EditContext::Under(const std::u16string& prefix) const {
    std::vector<std::u16string> out;
    for (const auto& p : pending)
        if (IsUnder(p, prefix)) out.push_back(p);
    return out;
}

// Only the second-lowest byte decides, so 0x0800 to 0x08FF share one root.
std::u16string MakerRoot(std::uint32_t format) {
    return (format & 0xFF00u) == 0x0800u ? u"/moov/uuid" : u"/moov/udta";
}

// For a listed box, one property below it in meant is enough to imply its other fields; with none
// there, a field read back is unexpected.
bool ImpliedProperty(const std::u16string& path, const Properties& meant) {
    if (path.find(u"/VKTH/VKDA/sof/") != std::u16string::npos) return true;
    for (std::u16string_view box :
         {u"/moov/udta/loci/", u"/moov/udta/VKOP/VKFB/", u"/moov/uuid/VKOP/VKFB/"}) {
        if (path.rfind(box, 0) != 0) continue;
        auto it = meant.lower_bound(std::u16string(box));
        return it != meant.end() && it->first.rfind(box, 0) == 0;
    }
    return false;
}

Box& UserDataOf(Box& moov) {
    // The reference points into moov.children, so adding another child to moov can invalidate it.
    if (Box* udta = moov.Child(bmff::kUdta)) return *udta;
    moov.children.push_back(Box::Container(bmff::kUdta));
    return moov.children.back();
}

void PutChild(Box& parent, Box child) {
    for (auto& c : parent.children) {
        // uuid boxes share one type, so they must also match in userType or an unrelated one would
        // be replaced.
        if (c.type == child.type && (c.type != bmff::kUuid || c.userType == child.userType)) {
            child.sizeForm =
                c.sizeForm == bmff::SizeForm::Large ? c.sizeForm : bmff::SizeForm::Compact;
            c = std::move(child);
            return;
        }
    }
    parent.children.push_back(std::move(child));
}

void RemoveChildren(Box& parent, bmff::FourCC type) {
    parent.children.erase(std::remove_if(parent.children.begin(), parent.children.end(),
                                         [&](const Box& b) { return b.type == type; }),
                          parent.children.end());
}

Status LoadMovie(const bmff::BoxTree& tree, std::uint32_t format,
                 ipHostNs::MetadataObject* metadata) {
    // A missing moov is no error here; the maker boxes are looked for in the whole tree either
    // way.
    if (const Box* moov = tree.Find(bmff::kMoov)) {
        LoadQuickTimeKeys(*moov, metadata);
        LoadUserTexts(*moov, metadata);
        LoadHeaderTimes(*moov, metadata);
        Status s = LoadUserData(*moov, metadata);
        if (!s.ok()) return s;
    }
    LoadMakerBoxes(tree, format, metadata);
    return Status::Ok();
}

Status ApplyMovieEdits(const Snapshot& before, const ipHostNs::MetadataObject& now,
                       std::uint32_t format, bmff::BoxTree* tree, std::vector<std::string>* notes,
                       std::vector<std::u16string>* notStored) {
    EditContext edit{before, now, format, *tree, {}, {}, {}};
    Properties after = now.Properties();
    // Collects removed and changed paths; the loop after it adds the new ones.
    for (const auto& [path, value] : before.properties) {
        auto it = after.find(path);
        if (it == after.end() || !(it->second == value)) edit.pending.insert(path);
    }
    for (const auto& [path, value] : after)
        if (!before.properties.count(path)) edit.pending.insert(path);

    Box* moov = tree->Find(bmff::kMoov);
    Status s;
    if (moov) {
        // Each handler runs only if the one before succeeded. On failure the tree may already be
        // partly edited, so the caller must not write it.
        s = ApplyQuickTimeKeys(edit, *moov);
        if (s.ok()) s = ApplyUserData(edit, *moov);
        if (s.ok()) s = ApplyUserTexts(edit, *moov);
        if (s.ok()) s = ApplyHeaderTimes(edit, *moov);
    }
    if (s.ok()) s = ApplyMakerBoxes(edit);
    if (!s.ok()) return s;
    if (!edit.pending.empty()) {
        std::string list;
        for (const auto& p : edit.pending) {
            if (!list.empty()) list += ", ";
            list += Utf8String(p);
            // Keeps the message short when many paths are left over.
            if (list.size() > 300) {
                list += ", …";
                break;
            }
        }
        return Status::Error(ErrorCode::WouldLoseData, "a movie has no place for " + list);
    }
    // Handed out only on success; after an error the caller's lists are untouched.
    if (notes) *notes = std::move(edit.notes);
    if (notStored) *notStored = std::move(edit.notStored);
    return Status::Ok();
}

}  // namespace ipFilesNs::movie
