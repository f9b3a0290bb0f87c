// The movie's metadata as the metadata object holds it, and back: loading fills the object
// from the box tree under the paths the policy addresses; applying rebuilds the boxes whose
// properties changed since loading. Each family of boxes has its own file:
//   quicktime_keys.cpp   moov/meta keys and ilst items
//   user_data_boxes.cpp  udta loci, urat, ©xyz, auth
//   header_times.cpp     the mvhd, tkhd and mdhd creation and modification times
//   user_data_texts.cpp  the other udta © texts and the udta/meta/ilst text items
//   maker_boxes.cpp      the maker boxes (VKTH/VKDA, VKCV, VKOP/VKFB) and the XMP packet
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bmff/box_reader.h"
#include "meridel/operations.h"
#include "meridel_files/file_host.h"
#include "meridel_host/reference_host.h"

namespace ipFilesNs::movie {

inline constexpr std::uint32_t kQuickTimeFormat = cip::code(cip::Format::QuickTimeMovie);
inline constexpr std::uint32_t kMp4Format = cip::code(cip::Format::Mp4Movie);

using Properties = std::map<std::u16string, ipHostNs::Value>;

// What the metadata object held right after loading.
struct Snapshot {
    Properties properties;
    std::optional<std::string> packet;
};

// The edit being applied: what was loaded, what the object holds now, which canonical paths
// differ (handlers take the ones they store), and notes for paths stored nowhere.
struct EditContext {
    const Snapshot& before;
    const ipHostNs::MetadataObject& now;
    std::uint32_t format;
    bmff::BoxTree& tree;
    std::set<std::u16string> pending;
    std::vector<std::string> notes;
    std::vector<std::u16string> notStored;  // the paths of the "not stored" notes

    std::optional<ipHostNs::Value> Now(const std::u16string& path) const { return now.Find(path); }
    // Takes every pending path at or below prefix; true when there was one.
    bool Take(const std::u16string& prefix);
    // Pending paths at or below prefix (not taken).
    std::vector<std::u16string> Under(const std::u16string& prefix) const;
};

// Where the maker boxes live for a format: udta for QuickTime, moov uuid boxes for MP4.
std::u16string MakerRoot(std::uint32_t format);
bool IsUnder(std::u16string_view path, std::u16string_view prefix);

void LoadQuickTimeKeys(const bmff::Box& moov, ipHostNs::MetadataObject* metadata);
Status ApplyQuickTimeKeys(EditContext& edit, bmff::Box& moov);

Status LoadUserData(const bmff::Box& moov, ipHostNs::MetadataObject* metadata);
Status ApplyUserData(EditContext& edit, bmff::Box& moov);

// Paths /moov/mvhd/…, /moov/trak/tkhd/…, /moov/[1]trak/mdia/mdhd/… (the first track "trak",
// the next "[1]trak"): CreationTime and ModificationTime of each.
void LoadHeaderTimes(const bmff::Box& moov, ipHostNs::MetadataObject* metadata);
Status ApplyHeaderTimes(EditContext& edit, bmff::Box& moov);

void LoadUserTexts(const bmff::Box& moov, ipHostNs::MetadataObject* metadata);
Status ApplyUserTexts(EditContext& edit, bmff::Box& moov);

void LoadMakerBoxes(const bmff::BoxTree& tree, std::uint32_t format,
                    ipHostNs::MetadataObject* metadata);
Status ApplyMakerBoxes(EditContext& edit);

// The whole movie: every family above. A box whose content is refused (an unterminated loci
// string) gives an error naming it.
Status LoadMovie(const bmff::BoxTree& tree, std::uint32_t format,
                 ipHostNs::MetadataObject* metadata);
// Applies every change since the snapshot to the tree; a change no box can hold is an error.
// notStored receives the paths that were set but are stored nowhere (each has a note).
Status ApplyMovieEdits(const Snapshot& before, const ipHostNs::MetadataObject& now,
                       std::uint32_t format, bmff::BoxTree* tree, std::vector<std::string>* notes,
                       std::vector<std::u16string>* notStored = nullptr);

// Whether a property read back from a written movie follows from what was set without having
// been set itself: a fixed field of a box that exists (every loci and VKFB field is there once
// one is), or a thumbnail's dimensions.
bool ImpliedProperty(const std::u16string& path, const Properties& meant);

// The udta of moov, made when absent.
bmff::Box& UserDataOf(bmff::Box& moov);
// Replaces the first child of a type, or appends it (before nothing: udta keeps its tail).
void PutChild(bmff::Box& parent, bmff::Box child);
void RemoveChildren(bmff::Box& parent, bmff::FourCC type);

}  // namespace ipFilesNs::movie
