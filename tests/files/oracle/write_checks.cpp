#include "files/oracle/write_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <thread>

#include "common/temp_output.h"
#include "support/oracle.h"

namespace meridel_oracle {
namespace {

std::string Join(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines)
        text += (text.empty() ? "" : "; ") + l;
    return text;
}

bool WholeCorpus() {
    const char* all = std::getenv("MERIDEL_ORACLE_ALL");
    return all != nullptr && std::string(all) == "1";
}

std::vector<fs::path> Pick(std::vector<fs::path> samples, const std::vector<fs::path>& corpus,
                           const std::vector<const char*>& representative) {
    if (!HaveCorpus()) return samples;
    for (const fs::path& p : corpus) {
        bool keep = WholeCorpus();
        for (const char* name : representative)
            keep = keep || p.filename() == name;
        if (keep) samples.push_back(p);
    }
    return samples;
}

// The writes the host refuses by design, each with the reason its message must give; the
// original must then be exactly as it was and no temporary file left beside it. A file's
// format that is read-only as a whole ("... files are read-only") is counted apart.
struct ExpectedRefusal {
    const char* file;
    const char* edit;    // a prefix of the case's edit; "" for every edit
    const char* reason;  // a part of the refusal's message
};
// clang-format off
constexpr ExpectedRefusal kExpectedRefusals[] = {
    // The segment layer only salvaged it (it ends inside its first segment): a result would
    // be no JPEG a reader takes.
    {"jpeg-odd-truncated-17-bytes.jpg", "", "the JPEG is damaged"},
    // Exiv2 empties the 72 KB DNGPrivateData block on every rewrite of this file.
    {"dng-nikon-z9-bodyserial-calibration.dng", "", "/ifd/{uint=0xc634}"},
    // IFD0 holds an entry of TIFF type 0; Exiv2 sorts it to the front, and readers then drop
    // the whole IFD0.
    {"jpeg-sony-dsc-hx5v-gps-thumbnail.jpg", "", "TIFF type 0"},
    // mwg-rs:RegionList is an rdf:Seq; the region list writes the rdf:Bag the MWG layout
    // names, and the read-back check finds the file's regions would be lost.
    {"jpeg-phone-apple-iphone5s-mwg-face-regions.jpg", "decode regions", "mwg-rs:RegionList"},
    {"jpeg-phone-sony-xperia-d5803-mwg-face-region.jpg", "decode regions", "mwg-rs:RegionList"},
};
// clang-format on

const ExpectedRefusal* RefusalFor(const std::string& file, const std::string& edit,
                                  const std::string& message) {
    for (const ExpectedRefusal& row : kExpectedRefusals)
        if (file == row.file && edit.starts_with(row.edit) &&
            message.find(row.reason) != std::string::npos)
            return &row;
    return nullptr;
}

// exiftool finds where a Canon maker note's offsets count from by trying ("Adjusted MakerNotes
// base by N"). A note that already needed that in the original keeps needing it wherever the
// block moves it, with another N; that is no new fault as long as every value of the note
// reads the same.
constexpr std::string_view kBaseAdjusted = "[minor] Adjusted MakerNotes base by ";

bool MakerNoteReadsSame(const nlohmann::json& before, const nlohmann::json& after) {
    std::size_t compared = 0;
    for (const auto& [key, value] : before.items()) {
        if (!key.starts_with("Canon")) continue;
        ++compared;
        if (!after.contains(key) || after[key] != value) return false;
    }
    for (const auto& [key, value] : after.items())
        if (key.starts_with("Canon") && !before.contains(key)) return false;
    return compared > 0;
}

std::vector<std::string> WithoutMovedBase(std::vector<std::string> added,
                                          const std::vector<std::string>& original,
                                          const nlohmann::json& before,
                                          const nlohmann::json& after) {
    const bool hadOne = std::any_of(original.begin(), original.end(), [](const std::string& w) {
        return w.starts_with(kBaseAdjusted);
    });
    if (!hadOne || !MakerNoteReadsSame(before, after)) return added;
    std::erase_if(added, [](const std::string& w) { return w.starts_with(kBaseAdjusted); });
    return added;
}

bool HasTemporary(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder))
        if (ipFilesNs::IsTemporaryName(entry.path().filename().string())) return true;
    return false;
}

// One written result.
struct Written {
    const WriteCase* job;
    fs::path output;
};

}  // namespace

std::vector<fs::path> WriteStills() {
    // One of each kind and of each trouble the corpus shows: thumbnails, ICC, an IPTC digest,
    // a big-endian file with a little-endian maker note, a huge maker note, a TIFF entry of type
    // 0, progressive frames, MWG regions, a TIFF, a DNG with a big maker note, a CR2, a JPEG
    // that ends inside its first segment, a scan with GPS and XMP.
    return Pick(
        SampleStills(), CorpusStills(),
        {"jpeg-canon-eos-40d-thumbnail.jpg",
         "jpeg-canon-eos-7d-xmp-rating-description-adobergb-icc.jpg",
         "jpeg-canon-eos-rebel-t3i-bodyserial-in-ifd0.jpg",
         "jpeg-odd-pentax-ist-dl-huge-makernote.jpg", "jpeg-sony-dsc-hx5v-gps-thumbnail.jpg",
         "jpeg-nikon-d5000-thumbnail-gps-ifd-without-position.jpg",
         "jpeg-mwg-face-regions-orientation1.jpg", "jpeg-phone-apple-iphone4-gps.jpg",
         "tiff-nikon-d1x-iptc-xmp-description.tiff", "dng-nikon-z9-bodyserial-calibration.dng",
         "cr2-canon-350d-stripped.cr2", "jpeg-odd-truncated-17-bytes.jpg",
         "jpeg-gps-xmp-keywords-description-scan.jpg"});
}

std::vector<fs::path> WriteMovies() {
    // Every corpus movie: eight files, each a layout of its own.
    std::vector<fs::path> movies = SampleMovies();
    if (HaveCorpus())
        for (const fs::path& p : CorpusMovies())
            movies.push_back(p);
    return movies;
}

WriteSummary RunWriteChecks(const std::vector<WriteCase>& cases, Content content,
                            const std::string& purpose, const std::vector<fs::path>& sources) {
    auto sourceOf = [&](const WriteCase& job) -> std::optional<fs::path> {
        const auto index = static_cast<std::size_t>(&job - cases.data());
        if (index < sources.size()) return sources[index];
        return std::nullopt;
    };
    WriteSummary summary;
    const ScratchDir scratch(purpose);
    const meridel_test::PolicyCaller policy;
    std::vector<Written> written;

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const WriteCase& job = cases[i];
        const std::string name = job.original.filename().string();
        std::vector<fs::path> outputs;
        bool taken = true, changed = true, refused = false, saveRefused = false;
        for (const char* copy : {"a", "b"}) {
            const fs::path target =
                scratch.Copy(job.original, std::to_string(i) + copy + "-" + name);
            std::string error;
            bool unsupported = false;
            auto file = OpenFile(target, &error, &unsupported);
            if (!file) {
                ADD_FAILURE() << name << ": does not open: " << error;
                taken = false;
                break;
            }
            const CipResult rc = job.apply(*file, policy);
            if (CipFailed(rc)) {
                taken = false;
                if (job.mustWrite)
                    ADD_FAILURE() << name << ": " << job.edit << ": the policy refused: 0x"
                                  << std::hex << static_cast<std::uint32_t>(rc);
                break;
            }
            if (!file->Changed()) {
                changed = false;
                if (job.mustWrite) ADD_FAILURE() << name << ": " << job.edit << ": nothing changed";
                break;
            }
            const std::string refusal = file->WriteRefusal();
            if (refusal.find("files are read-only") != std::string::npos) {
                refused = true;
                break;
            }
            const ipFilesNs::Status saved = ipFilesNs::Save(*file, {});
            if (!refusal.empty()) {
                EXPECT_FALSE(saved.ok()) << name << ": " << job.edit << ": saved despite the "
                                         << "refusal " << refusal;
            }
            if (!saved.ok()) {
                if (job.mayRefuse || RefusalFor(name, job.edit, saved.message)) {
                    saveRefused = true;
                    EXPECT_TRUE(ReadBytes(target) == ReadBytes(job.original))
                        << name << ": " << job.edit << ": a refused save changed the file";
                    EXPECT_FALSE(HasTemporary(target.parent_path()))
                        << name << ": " << job.edit << ": a refused save left a temporary file";
                } else {
                    ADD_FAILURE() << name << ": " << job.edit << ": save failed: " << saved.message;
                }
                break;
            }
            outputs.push_back(target);
        }
        if (!taken) {
            ++summary.notTaken;
            continue;
        }
        if (!changed) {
            ++summary.unchanged;
            continue;
        }
        if (refused) {
            ++summary.readOnly;
            continue;
        }
        if (saveRefused) {
            ++summary.refused;
            continue;
        }
        if (outputs.size() != 2) continue;
        EXPECT_TRUE(ReadBytes(outputs[0]) == ReadBytes(outputs[1]))
            << name << ": " << job.edit << ": writing the same edit twice gave different bytes";
        // A host that keeps what it may refuse to change writes the original's bytes.
        EXPECT_TRUE(job.mayRefuse || ReadBytes(outputs[0]) != ReadBytes(job.original))
            << name << ": " << job.edit << ": the file changed but its bytes did not";
        written.push_back({&job, outputs[0]});
        ++summary.written;
    }
    if (written.empty()) return summary;

    // One exiftool run for the readings, one for the validation, over originals and results.
    std::vector<fs::path> originals, results;
    std::map<fs::path, std::size_t> originalIndex;
    for (const Written& w : written) {
        if (originalIndex.emplace(w.job->original, originals.size()).second)
            originals.push_back(w.job->original);
        if (auto source = sourceOf(*w.job);
            source && originalIndex.emplace(*source, originals.size()).second)
            originals.push_back(*source);
        results.push_back(w.output);
    }
    std::vector<fs::path> all = originals;
    all.insert(all.end(), results.begin(), results.end());
    const std::vector<nlohmann::json> readings = meridel_test::ExiftoolJson(all);
    const std::vector<std::vector<std::string>> warnings =
        meridel_test::ExiftoolValidateWarnings(all);

    // The pixel signatures or stream hashes of every file, a few tool runs at a time.
    const auto contentSignature = [content](const fs::path& p) {
        return content == Content::Pixels ? meridel_test::PixelSignature(p)
                                          : meridel_test::StreamMd5(p);
    };
    std::vector<std::optional<std::string>> signatures(all.size());
    {
        std::atomic<std::size_t> next{0};
        std::vector<std::thread> workers;
        for (int t = 0; t < 4; ++t)
            workers.emplace_back([&] {
                for (std::size_t k = next++; k < all.size(); k = next++)
                    signatures[k] = contentSignature(all[k]);
            });
        for (std::thread& w : workers)
            w.join();
    }

    for (std::size_t k = 0; k < written.size(); ++k) {
        const WriteCase& job = *written[k].job;
        const std::string name = job.original.filename().string();
        const std::size_t o = originalIndex[job.original];
        const std::size_t r = originals.size() + k;
        SCOPED_TRACE(name + ": " + job.edit);

        if (job.expect) {
            const std::string wrong = job.expect(readings[o], readings[r]);
            EXPECT_TRUE(wrong.empty()) << name << ": " << job.edit << ": exiftool reads " << wrong;
        }
        std::vector<std::string> known = warnings[o];
        if (auto source = sourceOf(job)) {
            const std::vector<std::string>& brought = warnings[originalIndex[*source]];
            known.insert(known.end(), brought.begin(), brought.end());
        }
        const std::vector<std::string> added = WithoutMovedBase(
            meridel_test::NewWarnings(known, warnings[r]), warnings[o], readings[o], readings[r]);
        EXPECT_TRUE(added.empty())
            << name << ": " << job.edit << ": new exiftool warnings: " << Join(added);
        const std::optional<std::string>& before = signatures[o];
        if (before) {
            const std::optional<std::string>& after = signatures[r];
            EXPECT_EQ(after, before)
                << name << ": " << job.edit << ": the "
                << (content == Content::Pixels ? "pixels" : "stream packets") << " changed";
        }
    }
    return summary;
}

}  // namespace meridel_oracle
