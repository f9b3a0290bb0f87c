/*
 * Wraps a JSON fixture loaded in memory in the common file interface and picks, by extension,
 * between that wrapper and the general opener. A path ending in ".json" goes through OpenFixture,
 * which loads the metadata object and hands it to the wrapper. Edits are made on that object
 * through Metadata(); the wrapper keeps a copy of the properties as loaded to tell what changed.
 * WriteTo serialises the object's current state, and Verify loads the written file again and
 * compares.
 */
#include "fixture_file.h"

#include <span>

#include "edit_support.h"
#include "meridel/com_ptr.h"
#include "meridel_files/output_file.h"
#include "meridel_host/fixture.h"
#include "meridel_report/report.h"

namespace ipReportNs {
namespace {

class FixtureFile final : public ipFilesNs::File {
  public:
    // Members initialise in declaration order, so name_ must stay declared before path_: it reads
    // path before path_ moves from it.
    FixtureFile(std::filesystem::path path, ipHostNs::MetadataObject* metadata)
        : name_(path.string()),
          path_(std::move(path)),
          metadata_(ipCOMNs::ComPtr<ipHostNs::MetadataObject>::Adopt(metadata)),
          loaded_(metadata->Properties()) {}

    const std::string& Name() const override { return name_; }
    std::optional<std::filesystem::path> SourcePath() const override { return path_; }
    std::uint32_t Format() const override { return metadata_->Format(); }
    std::string_view FormatName() const override { return "fixture"; }
    ipHostNs::MetadataObject* Metadata() override { return metadata_.get(); }
    std::string WriteRefusal() const override { return {}; }
    // Compares whole property maps, so an edit that is later undone counts as no change. Nothing
    // refreshes loaded_ after a write, so a saved edit still counts as a change.
    bool Changed() const override { return metadata_->Properties() != loaded_; }
    std::vector<std::string> DescribeChanges() const override {
        return DescribeDiff(loaded_, metadata_->Properties());
    }
    ipFilesNs::Status WriteTo(ipFilesNs::OutputFile& out) override {
        const std::string text = ipHostNs::SaveFixture(*metadata_);
        out.Write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        return out.Failed() ? ipFilesNs::Status::Error(out.Error()) : ipFilesNs::Status::Ok();
    }
    // The comparison is with the object in memory, not with loaded_, so edits must not be made
    // between WriteTo and this call.
    ipFilesNs::Status Verify(const std::filesystem::path& written) override {
        ipHostNs::FixtureError error;
        auto back = ipCOMNs::ComPtr<ipHostNs::MetadataObject>::Adopt(
            ipHostNs::LoadFixtureFile(written.string(), &error));
        if (!back)
            return ipFilesNs::Status::Error("the written fixture does not load: " + error.message);
        const bool same = back->Properties() == metadata_->Properties();
        return same ? ipFilesNs::Status::Ok()
                    : ipFilesNs::Status::Error("the written fixture reads back different");
    }

  private:
    std::string name_;
    std::filesystem::path path_;
    ipCOMNs::ComPtr<ipHostNs::MetadataObject> metadata_;
    std::map<std::u16string, ipHostNs::Value> loaded_;
};

}  // namespace

std::unique_ptr<ipFilesNs::File> OpenFile(const std::filesystem::path& path,
                                          const ipFilesNs::OpenOptions& options,
                                          std::string* error) {
    ipFilesNs::Status status;
    auto file = OpenFile(path, options, &status);
    // *error is written on failure only; on success it keeps what the caller had in it.
    if (!file) *error = status.message;
    return file;
}

std::unique_ptr<ipFilesNs::File> OpenFile(const std::filesystem::path& path,
                                          const ipFilesNs::OpenOptions& options,
                                          ipFilesNs::Status* error) {
    // The match is exact, case included: "a.json" is opened as a fixture, "a.JSON" goes to the
    // general opener. The options are not used for a fixture.
    if (path.extension() != ".json") return ipFilesNs::Open(path, options, error);
    std::string text;
    auto file = OpenFixture(path, &text);
    if (!file) {
        // "FILE:LINE:COLUMN: why": a fixture that is missing or is no fixture.
        std::error_code ec;
        *error = ipFilesNs::Status::Error(std::filesystem::exists(path, ec)
                                              ? ipFilesNs::ErrorCode::Damaged
                                              : ipFilesNs::ErrorCode::NotFound,
                                          text);
        // Set last, since the assignment above replaces the whole status.
        error->file = path.string();
    }
    return file;
}

std::unique_ptr<ipFilesNs::File> OpenFixture(const std::filesystem::path& path,
                                             std::string* error) {
    ipHostNs::FixtureError e;
    ipHostNs::MetadataObject* metadata = ipHostNs::LoadFixtureFile(path.string(), &e);
    if (metadata == nullptr) {
        *error = path.string() + ":" + std::to_string(e.line) + ":" + std::to_string(e.column) +
                 ": " + e.message;
        return nullptr;
    }
    return std::make_unique<FixtureFile>(path, metadata);
}

}  // namespace ipReportNs
