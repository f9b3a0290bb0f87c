// Where the result of an edit goes and how it is written, decided once from what the caller
// asked (the tool's -o/--in-place/--dry-run and their companions, the module's out=/in_place=)
// and handed as such to the save routine.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "meridel_files/file_host.h"

namespace ipFilesNs {

struct EditTarget {
    enum class Kind {
        DryRun,   // nothing is written; the changes are listed
        Output,   // a new file at output; the original is only read
        InPlace,  // the original is replaced by the complete, verified result
    };
    Kind kind = Kind::DryRun;
    // Output: the file written. DryRun: the output that was named, if any (for the report).
    std::optional<std::filesystem::path> output;
    bool keepTime = false;      // the original's modification time stays on the result
    bool replaceOutput = true;  // Output: an existing file there is replaced (else refused)
    bool force = false;         // InPlace: a write-protected file is replaced too
    // InPlace on a file with several hard links: refused, or written into the file itself.
    SaveOptions::HardLinks hardLinks = SaveOptions::HardLinks::Refuse;
    std::chrono::milliseconds lockTimeout{10000};  // waiting for another editor of the file

    bool DryRun() const { return kind == Kind::DryRun; }
    bool InPlace() const { return kind == Kind::InPlace; }

    // The save protocol's options for it; lock: the target's edit lock when the caller took it
    // before reading the file.
    SaveOptions ForSave(const EditLock* lock = nullptr) const;

    // The path a report names as the output: the output file (also on a dry run), or in place
    // the file itself once it was written; none otherwise.
    std::optional<std::string> ReportedOutput(const std::string& file, bool written) const;
};

// What was asked, before it is decided for one file.
struct TargetRequest {
    std::optional<std::filesystem::path> output;    // -o / out=: a file, or a folder
    enum class InPlace { No, Replace, Overwrite };  // --in-place[=overwrite] / in_place=
    InPlace inPlace = InPlace::No;
    bool dryRun = false;
    bool keepTime = false;
    bool replaceOutput = true;
    bool force = false;
    std::chrono::milliseconds lockTimeout{10000};
};

// The target of one input file. singleInput: one file was given, so output names the result
// (an existing folder receives it under the file's own name); otherwise output is a folder
// that receives it under relative (its path below the folder that was walked). A dry run stays
// one whatever else was asked. The request must already be consistent (not -o with in place).
EditTarget ChooseTarget(const TargetRequest& request, const std::filesystem::path& file,
                        const std::filesystem::path& relative, bool singleInput);

// Saves the edited file where target says, through the save protocol; a dry run writes nothing
// and is refused here (invalid_argument), since only a real target may be saved to.
Status Save(File& file, const EditTarget& target, const EditLock* lock = nullptr,
            const WrittenCheck& check = {});

}  // namespace ipFilesNs
