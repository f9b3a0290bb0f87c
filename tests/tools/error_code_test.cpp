// The kinds of failure an edit of a file reports: each case makes one real failure (a missing
// file, a damaged movie, a full disk by the fault hook, a file changed behind the editor...) and
// checks the code, errno and file the error carries and the JSON line's error_code; and the
// edit target decided from what was asked, case by case.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "meridel_files/edit_lock.h"
#include "meridel_files/edit_target.h"
#include "meridel_report/report.h"
#include "support/leak_check.h"

namespace {

namespace fs = std::filesystem;
using ipFilesNs::EditTarget;
using ipFilesNs::ErrorCode;
using ipFilesNs::TargetRequest;

// An ftyp box and a moov box whose size is below its own header.
const std::string kBadMovie(
    "\0\0\0\x14"
    "ftypisom\0\0\x02\0isom"
    "\0\0\0\x02moov",
    28);

// Replaces the file's content. The temporary stream is closed at the end of the statement, so the
// bytes are in the file before the code under test opens it. Writing a std::string keeps NUL
// bytes, which kBadMovie relies on; that is also why the constant is built with an explicit length
// of 28.
void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Gives each test its own folder with a photo in it, and two helpers that build the options for
// writing to another file or in place. Tests may damage or lock whatever is in the folder, since
// it is rebuilt by Fresh and deleted at the end.
class ErrorCodeTest : public meridel_test::LeakCheckedTest {
  protected:
    void SetUp() override {
        LeakCheckedTest::SetUp();
        Fresh();
    }
    // An empty folder with a copy of the sample photo.
    void Fresh() {
        // The process id and the test's name keep tests that run at the same time out of each
        // other's folders. Within one test the path stays the same, so calling Fresh again resets
        // that folder.
        folder_ = fs::temp_directory_path() /
                  ("meridel-error-codes-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Has to come before the copy: copy_file without options fails if the target exists, as it
        // would on a second call.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        photo_ = folder_ / "photo.jpg";
        fs::copy_file(fs::path(MERIDEL_EXAMPLES_DIR) / "files" / "photo.jpg", photo_);
    }
    void TearDown() override {
        // Gives the owner full rights on the folder again, adding to the present ones, so that a
        // test which took them away does not stop the deletion.
        fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(folder_);
        LeakCheckedTest::TearDown();
    }
    // Replacing is on by default. Only the case of an existing output turns it off.
    static ipReportNs::WriteOptions To(const fs::path& output, bool replace = true) {
        ipReportNs::WriteOptions write;
        write.target.kind = EditTarget::Kind::Output;
        write.target.output = output;
        write.target.replaceOutput = replace;
        return write;
    }
    // The default timeout is zero; the lock test passes a short one instead.
    static ipReportNs::WriteOptions InPlace(std::chrono::milliseconds lockTimeout = {}) {
        ipReportNs::WriteOptions write;
        write.target.kind = EditTarget::Kind::InPlace;
        write.target.lockTimeout = lockTimeout;
        return write;
    }
    fs::path folder_, photo_;
};

// Each case starts from a fresh folder, sets up its situation, strips the file and then compares
// the failure in three places: the result's fields, its message and the JSON line. The engine is
// shared, so a failure in one case must not spoil the next.
TEST_F(ErrorCodeTest, EachKindOfFailureCarriesItsCodeErrnoAndFile) {
    const ipReportNs::Engine engine;
    ASSERT_TRUE(engine.ok()) << engine.error();
    // Permission bits do not keep root from reading, so the unreadable file would open and the
    // case could not fail as expected.
    const bool root = ::geteuid() == 0;
    struct Case {
        // Also used to find the case that root skips, so renaming "unreadable" means changing the
        // comparison in the loop too.
        const char* name;
        // Makes the situation and returns the file to strip and where the result goes.
        std::function<fs::path(ipReportNs::WriteOptions*)> make;
        ErrorCode code;
        // Zero goes with the failures found in the content or the situation, such as text in a
        // .jpg, where no system call failed.
        int errnum;       // 0: none expected
        // False only leaves out the checks on the file and the message's prefix; it does not check
        // that another file is named.
        bool aboutInput;  // the error names the input (else the output or nothing)
    };
    // The lambdas capture by reference and run later, inside the loop, so they see the folder as
    // Fresh has just left it.
    const Case cases[] = {
        {"missing",
         [&](ipReportNs::WriteOptions* w) {
             *w = To(folder_ / "out.jpg");
             // The path is returned without creating the file.
             return folder_ / "missing.jpg";
         },
         ErrorCode::NotFound, ENOENT, true},
        {"unreadable",
         [&](ipReportNs::WriteOptions* w) {
             *w = To(folder_ / "out.jpg");
             fs::permissions(photo_, fs::perms::none);
             return photo_;
         },
         ErrorCode::Permission, EACCES, true},
        {"a folder",
         [&](ipReportNs::WriteOptions* w) {
             *w = To(folder_ / "out.jpg");
             // The name ends in .jpg, but being a folder decides: the expected answer is an
             // invalid argument with EISDIR, not an unsupported format.
             fs::create_directory(folder_ / "sub.jpg");
             return folder_ / "sub.jpg";
         },
         ErrorCode::InvalidArgument, EISDIR, true},
        {"not a photo",
         [&](ipReportNs::WriteOptions* w) {
             *w = To(folder_ / "out.jpg");
             Write(folder_ / "notes.jpg", "just some text\n");
             return folder_ / "notes.jpg";
         },
         ErrorCode::UnsupportedFormat, 0, true},
        {"a damaged movie",
         [&](ipReportNs::WriteOptions* w) {
             *w = To(folder_ / "out.mp4");
             Write(folder_ / "bad.mp4", kBadMovie);
             return folder_ / "bad.mp4";
         },
         ErrorCode::Damaged, 0, true},
        {"write-protected in place",
         [&](ipReportNs::WriteOptions* w) {
             *w = InPlace();
             // Reading stays allowed, so the failure comes from the missing write permission. Root
             // does not skip this case, so the refusal is expected even where the system itself
             // would let the write through.
             fs::permissions(photo_, fs::perms::owner_read | fs::perms::group_read);
             return photo_;
         },
         ErrorCode::Permission, EACCES, true},
        {"several hard links in place",
         [&](ipReportNs::WriteOptions* w) {
             *w = InPlace();
             // The photo now has two names. Putting a new file in place of one would leave the
             // other with the old content, so the edit is refused by default.
             fs::create_hard_link(photo_, folder_ / "link.jpg");
             return photo_;
         },
         ErrorCode::WouldLoseData, 0, true},
        {"an existing output",
         [&](ipReportNs::WriteOptions* w) {
             *w = To(folder_ / "taken.jpg", false);
             Write(folder_ / "taken.jpg", "mine");
             return photo_;
         },
         ErrorCode::Exists, EEXIST, false},
        {"a full disk",
         [&](ipReportNs::WriteOptions* w) {
             *w = To(folder_ / "out.jpg");
             ::setenv("MERIDEL_FAULT_WRITE_AFTER", "100", 1);
             // The variable is set after Fresh has copied the photo and cleared right after the
             // strip, so it affects only this case. The error is expected to name the input
             // although the write goes to the output.
             return photo_;
         },
         ErrorCode::NoSpace, ENOSPC, true},
        {"a missing output folder",
         [&](ipReportNs::WriteOptions* w) {
             *w = To(folder_ / "nowhere" / "out.jpg");
             // The folder "nowhere" is not created on demand. The code is the same as for a
             // missing input, but here the input exists.
             return photo_;
         },
         ErrorCode::NotFound, ENOENT, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (root && std::string(c.name) == "unreadable") continue;  // root reads any file
        // Clears what the case before left behind, such as the extra hard link, changed
        // permissions or an output file.
        Fresh();
        ipReportNs::WriteOptions write;
        // Must run between Fresh and the strip: it changes the folder and fills in the write
        // options.
        const fs::path input = c.make(&write);
        const auto result = ipReportNs::StripFile(engine, input, {}, write);
        ::unsetenv("MERIDEL_FAULT_WRITE_AFTER");
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.written);
        EXPECT_EQ(result.failure.code, c.code) << result.error;
        EXPECT_EQ(result.failure.errnum, c.errnum) << result.error;
        EXPECT_EQ(result.failure.message, result.error);
        if (c.aboutInput) {
            EXPECT_EQ(result.failure.file, input.string());
            // The message is the input's path, a colon and the reason, so the reason itself should
            // not repeat the path.
            EXPECT_EQ(result.error, input.string() + ": " + result.failure.reason);
        }
        const ipReportNs::Json line = ipReportNs::ToJson(result, input.string());
        EXPECT_EQ(line["error_code"], std::string(ipFilesNs::ErrorCodeName(c.code)));
        EXPECT_EQ(line["error"], result.error);
        // Nothing was written anywhere: no output, no temporary file.
        for (const auto& entry : fs::recursive_directory_iterator(folder_))
            EXPECT_EQ(entry.path().filename().string().find(".meridel-"), std::string::npos)
                << entry.path();
        EXPECT_FALSE(fs::exists(folder_ / "out.jpg"));
    }
}

// The lock is held by this same process, so the lock has to keep out a second holder within one
// process as well. POSIX record locks taken with fcntl would not do that.
TEST_F(ErrorCodeTest, ALockHeldByAnotherEditorIsLocked) {
    const ipReportNs::Engine engine;
    std::string error;
    // Zero means no waiting, since nobody else should hold the lock of a fresh copy. The returned
    // object lives to the end of the test and so holds the lock during the strip.
    auto held = ipFilesNs::EditLock::Acquire(photo_, std::chrono::milliseconds(0), &error);
    ASSERT_NE(held, nullptr) << error;
    const auto result =
        ipReportNs::StripFile(engine, photo_, {}, InPlace(std::chrono::milliseconds(20)));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failure.code, ErrorCode::Locked) << result.error;
    // Spelled out rather than taken from ErrorCodeName, so a change of the name that readers of
    // the JSON see is noticed.
    EXPECT_EQ(ipReportNs::ToJson(result, photo_.string())["error_code"], "locked");
}

// Opens and edits in steps of its own, so that the file can be changed on disk between reading and
// committing.
TEST_F(ErrorCodeTest, AFileChangedSinceItWasReadIsChangedWhileOpen) {
    const ipReportNs::Engine engine;
    ipFilesNs::Status opened;
    auto file = ipReportNs::OpenFile(photo_, {}, &opened);
    ASSERT_NE(file, nullptr) << opened.message;
    const auto edited = ipReportNs::Strip(engine, file->Metadata(), {});
    ASSERT_TRUE(edited.ok) << edited.error;
    // Appending changes the file's size. It has to happen after the edit is ready and before the
    // commit.
    std::ofstream(photo_, std::ios::binary | std::ios::app) << "another program's bytes";
    // Writes to another file, so the original would not be overwritten; the commit is still
    // refused because the edit was made from content that is no longer there.
    const auto result = ipReportNs::Commit(*file, edited, To(folder_ / "out.jpg"));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failure.code, ErrorCode::ChangedWhileOpen) << result.error;
    // The source is named, not the output, as that is the file that changed.
    EXPECT_EQ(result.failure.file, photo_.string());
    EXPECT_FALSE(fs::exists(folder_ / "out.jpg"));
}

TEST_F(ErrorCodeTest, ARefusedEditAndAReadOnlyFormatAreToldApart) {
    const ipReportNs::Engine engine;
    // The policy's own refusal has no file error: its code is the policy's.
    ipReportNs::EditResult refused;
    // Only the error text is set and failure keeps its defaults. That combination is what the JSON
    // turns into policy_refused.
    refused.error = "rating: the policy refused the value for this format";
    EXPECT_EQ(ipReportNs::ToJson(refused, "x.jpg")["error_code"], "policy_refused");
    // A damaged box names its place in the file.
    const fs::path movie = folder_ / "bad.mp4";
    Write(movie, kBadMovie);
    ipFilesNs::Status opened;
    // A failed open returns null and describes the reason in the status.
    EXPECT_EQ(ipFilesNs::Open(movie, {}, &opened), nullptr);
    EXPECT_EQ(opened.code, ErrorCode::Damaged);
    EXPECT_EQ(opened.where, "/moov") << opened.message;
    // A dry-run target is never saved to.
    auto file = ipReportNs::OpenFile(photo_, {}, &opened);
    ASSERT_NE(file, nullptr) << opened.message;
    EditTarget dry;
    // A default target counts as a dry run. Saving to it has to fail with an error, not pass
    // quietly as if something had been written.
    const ipFilesNs::Status saved = ipFilesNs::Save(*file, dry);
    EXPECT_EQ(saved.code, ErrorCode::InvalidArgument);
}

// What was asked -> where the result goes, as the tool and the module decide it for one file.
TEST_F(ErrorCodeTest, TheEditTargetIsDecidedFromWhatWasAsked) {
    const fs::path out = folder_ / "out";
    // The folder has to exist: out is taken as a folder to put files in, while folder_ / "x.jpg",
    // which does not exist, is taken as the file itself.
    fs::create_directories(out);
    // Not created, as the decision needs only the path.
    const fs::path input = folder_ / "in" / "a" / "photo.jpg";
    // The part of the input's path that is kept when several files go to one folder, so that files
    // with the same name in different subfolders do not meet: out/a/photo.jpg. A single file goes
    // to out/photo.jpg.
    const fs::path relative = fs::path("a") / "photo.jpg";
    using Kind = EditTarget::Kind;
    using Links = ipFilesNs::SaveOptions::HardLinks;
    struct Case {
        const char* name;
        TargetRequest request;
        bool single;
        Kind kind;
        std::optional<fs::path> output;
        Links links;
        // Empty for a dry run without an output, since there is no result to point to. A dry run
        // with -o still reports where the file would go.
        std::optional<std::string> reported;  // the JSON output of a written result
    };
    auto ask = [](std::optional<fs::path> o, TargetRequest::InPlace in, bool dry) {
        TargetRequest r;
        r.output = std::move(o);
        r.inPlace = in;
        r.dryRun = dry;
        return r;
    };
    const auto no = TargetRequest::InPlace::No;
    const Case cases[] = {
        {"-o FILE", ask(folder_ / "x.jpg", no, false), true, Kind::Output, folder_ / "x.jpg",
         Links::Refuse, (folder_ / "x.jpg").string()},
        {"-o FOLDER, one file", ask(out, no, false), true, Kind::Output, out / "photo.jpg",
         Links::Refuse, (out / "photo.jpg").string()},
        {"-o FOLDER, several", ask(out, no, false), false, Kind::Output, out / relative,
         Links::Refuse, (out / relative).string()},
        {"--in-place",
         ask({}, TargetRequest::InPlace::Replace, false),
         true,
         Kind::InPlace,
         {},
         Links::Refuse,
         input.string()},
        {"--in-place=overwrite",
         ask({}, TargetRequest::InPlace::Overwrite, false),
         false,
         Kind::InPlace,
         {},
         Links::OverwriteInode,
         input.string()},
        {"--dry-run -o FILE", ask(folder_ / "x.jpg", no, true), true, Kind::DryRun,
         folder_ / "x.jpg", Links::Refuse, (folder_ / "x.jpg").string()},
        {"--dry-run --in-place",
         ask({}, TargetRequest::InPlace::Replace, true),
         true,
         Kind::DryRun,
         {},
         Links::Refuse,
         {}},
        {"nothing asked", ask({}, no, false), true, Kind::DryRun, {}, Links::Refuse, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the request, the two paths and the single flag go in.
        const EditTarget target = ipFilesNs::ChooseTarget(c.request, input, relative, c.single);
        EXPECT_EQ(target.kind, c.kind);
        EXPECT_EQ(target.output, c.output);
        EXPECT_EQ(target.hardLinks, c.links);
        EXPECT_EQ(target.ReportedOutput(input.string(), true), c.reported);
        // Only a written result in place names the file itself.
        if (c.kind == Kind::InPlace) {
            EXPECT_EQ(target.ReportedOutput(input.string(), false), std::nullopt);
        }
        const ipFilesNs::SaveOptions save = target.ForSave();
        // A dry run may carry an output in the target, as --dry-run -o FILE does, but it is not
        // passed on to the save options. Only the Output kind has one there.
        EXPECT_EQ(save.output.has_value(), c.kind == Kind::Output);
        EXPECT_EQ(save.hardLinks, c.links);
    }
    // The companions travel as asked.
    TargetRequest request = ask(folder_ / "x.jpg", no, false);
    request.keepTime = true;
    request.replaceOutput = false;
    request.force = true;
    request.lockTimeout = std::chrono::milliseconds(1500);
    // Goes through both steps, from the request to the target and on to the save options, so a
    // setting lost in either one shows up below.
    const ipFilesNs::SaveOptions save =
        ipFilesNs::ChooseTarget(request, input, relative, true).ForSave();
    EXPECT_TRUE(save.keepTime);
    EXPECT_FALSE(save.replaceOutput);
    EXPECT_TRUE(save.force);
    EXPECT_EQ(save.lockTimeout, std::chrono::milliseconds(1500));
}

}  // namespace
