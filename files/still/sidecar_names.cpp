// The names of a photo's XMP sidecars.
#include <cctype>

#include "meridel_files/sidecar.h"

namespace ipFilesNs {
namespace {

std::filesystem::path BaseForm(const std::filesystem::path& file) {
    return std::filesystem::path(file).replace_extension(".xmp");
}

// Appends to the whole name, so photo.jpg gives photo.jpg.xmp where BaseForm gives photo.xmp.
std::filesystem::path ExtensionForm(const std::filesystem::path& file) {
    return std::filesystem::path(file.string() + ".xmp");
}

// The error_code overload reports failure without throwing: a path that is missing or cannot be
// examined is just false.
bool IsRegularFile(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

// The match is exact, case included; on false *form is left as it was. SidecarForm::Present has no
// spelling here.
bool ParseSidecarForm(std::string_view text, SidecarForm* form) {
    if (text == "NAME.xmp") {
        *form = SidecarForm::Base;
        return true;
    }
    if (text == "NAME.EXT.xmp") {
        *form = SidecarForm::WithExtension;
        return true;
    }
    return false;
}

bool IsSidecarName(const std::filesystem::path& file) {
    std::string ext = file.extension().string();
    // tolower is undefined for negative values other than EOF, which a plain char can hold for
    // non-ASCII bytes; hence the cast.
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".xmp";
}

std::filesystem::path SidecarPathOf(const std::filesystem::path& file, SidecarForm form) {
    switch (form) {
        case SidecarForm::Base:
            return BaseForm(file);
        case SidecarForm::WithExtension:
            return ExtensionForm(file);
        case SidecarForm::Present:
            break;
    }
    // The longer name wins only when it alone exists; with both or neither present the answer is
    // the base form, so the returned path need not exist.
    if (!IsRegularFile(BaseForm(file)) && IsRegularFile(ExtensionForm(file)))
        return ExtensionForm(file);
    return BaseForm(file);
}

std::vector<std::filesystem::path> SidecarsBeside(const std::filesystem::path& file) {
    std::vector<std::filesystem::path> found;
    // The base form of photo.xmp is photo.xmp, so a sidecar would otherwise be found as its own
    // sidecar.
    if (IsSidecarName(file)) return found;
    for (const auto& candidate : {BaseForm(file), ExtensionForm(file)})
        if (IsRegularFile(candidate)) found.push_back(candidate);
    return found;
}

void GiveNewSidecarMode(const std::filesystem::path& file, const std::filesystem::path& sidecar) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::perms from = fs::status(file, ec).permissions();
    if (ec) return;
    const fs::perms readWrite = fs::perms::owner_read | fs::perms::owner_write |
                                fs::perms::group_read | fs::perms::group_write |
                                fs::perms::others_read | fs::perms::others_write;
    // Execute and special bits are dropped, and the owner can read and write in any case: 0755
    // gives 0644, and 0444 also gives 0644. An error here is not reported.
    fs::permissions(sidecar, (from & readWrite) | fs::perms::owner_read | fs::perms::owner_write,
                    ec);
}

std::string_view EmptySidecarPacket() {
    return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
           " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
           "  <rdf:Description rdf:about=\"\"/>\n"
           " </rdf:RDF>\n"
           "</x:xmpmeta>\n"
           "<?xpacket end=\"w\"?>\n";
}

}  // namespace ipFilesNs
