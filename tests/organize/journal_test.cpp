/*
 * Runs the journal of file moves and copies against real files: its line format, its reader and
 * writer, Undo, and MoveFile itself. Every test works in a scratch folder that the fixture creates
 * empty and deletes afterwards. Entry records a file's digest as it stands at that moment and
 * UndoAll plays the entries back, so a test can alter files between the two calls and see what
 * Undo then leaves alone. The order of file writes and Entry calls therefore matters.
 */
#include "meridel_organize/journal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using ipOrganizeNs::JournalEntry;
using ipOrganizeNs::UndoStep;

class Journal : public testing::Test {
  protected:
    // The process id and test name keep tests that run at the same time out of each other's
    // folders. Since ids are reused, anything left under the same name is removed first.
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("organize-journal-" + std::to_string(::getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }
    // Creates missing parent folders and overwrites an existing file, which is how tests change a
    // file after it was recorded. The temporary stream closes at the end of its statement, so the
    // bytes are in the file before the path is returned.
    fs::path Write(const std::string& name, const std::string& bytes) {
        const fs::path p = root_ / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    // A missing file reads as an empty string, so a check that a file is gone needs fs::exists.
    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The digest comes from the old path if a file is there, otherwise from the new one, as after
    // a finished move. At least one of them must exist, because the result is dereferenced
    // unchecked.
    JournalEntry Entry(JournalEntry::Kind kind, const fs::path& from, const fs::path& to) {
        std::string error;
        JournalEntry e;
        e.kind = kind;
        e.from = from;
        e.to = to;
        e.digest = *ipOrganizeNs::DigestFile(fs::exists(from) ? from : to, &error);
        return e;
    }
    // Undo works from the last entry to the first. Putting each outcome at the front turns that
    // round, so out[i] belongs to entries[i].
    std::vector<UndoStep::Outcome> UndoAll(const std::vector<JournalEntry>& entries) {
        std::vector<UndoStep::Outcome> out;
        ipOrganizeNs::Undo(entries, [&](const UndoStep& s) { out.insert(out.begin(), s.outcome); });
        return out;
    }
    fs::path root_;
};

TEST_F(Journal, LinesRoundTripEvenNamesThatAreNotUtf8) {
    JournalEntry e;
    e.kind = JournalEntry::Kind::Move;
    e.from = root_ / std::string("caf\xe9.jpg");  // Latin-1, not UTF-8
    e.to = root_ / "out/x.jpg";
    e.digest = {12, "ab"};
    std::string error;
    const std::string line = ipOrganizeNs::JournalLine(e);
    // The byte E9 followed by a dot is not valid UTF-8 and cannot stand in a JSON string as it is,
    // so the path is written in hexadecimal under a key of its own.
    EXPECT_NE(line.find("\"from_hex\""), std::string::npos);
    std::optional<JournalEntry> back = ipOrganizeNs::ParseJournalLine(line, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->from, e.from);
    EXPECT_EQ(back->to, e.to);
    EXPECT_EQ(back->digest, e.digest);
    // Well-formed JSON is not enough: a move without its destination and digest is refused.
    EXPECT_FALSE(ipOrganizeNs::ParseJournalLine("{\"op\":\"move\",\"from\":\"/a\"}", &error));
}

TEST_F(Journal, ALastLineCutShortIsIgnoredABrokenOneIsNot) {
    JournalEntry folder;
    folder.kind = JournalEntry::Kind::Folder;
    folder.from = root_ / "out";
    const std::string good = ipOrganizeNs::JournalLine(folder);
    std::vector<JournalEntry> entries;
    std::string error;
    // The good line brings its own line end, so the fragment after it is a separate last line, as
    // a crash in the middle of a write would leave it. One entry is still read.
    ASSERT_TRUE(
        ipOrganizeNs::ReadJournal(Write("cut.jsonl", good + "{\"op\":\"mo"), &entries, &error))
        << error;
    EXPECT_EQ(entries.size(), 1u);
    entries.clear();
    EXPECT_FALSE(
        ipOrganizeNs::ReadJournal(Write("broken.jsonl", "{\"op\":\n" + good), &entries, &error));
    EXPECT_NE(error.find(":1:"), std::string::npos) << error;
}

TEST_F(Journal, WriterNeverOpensAnExistingFile) {
    const fs::path taken = Write("j.jsonl", "someone's file");
    std::string error;
    // The flag decides what happens when the name is taken: false refuses, true moves on to a
    // numbered name, here j-2.jsonl.
    EXPECT_FALSE(ipOrganizeNs::JournalWriter::Create(taken, false, &error));
    auto writer = ipOrganizeNs::JournalWriter::Create(taken, true, &error);
    ASSERT_TRUE(writer) << error;
    EXPECT_EQ(writer->path().filename(), "j-2.jsonl");
    EXPECT_EQ(Read(taken), "someone's file");
}

TEST_F(Journal, UndoPutsBackWithoutEverReplacing) {
    // moved: back home. both: stopped between link and unlink (one file, two names).
    // blocked: its old path holds another file now. copied: the copy removed; edited copy: kept.
    const fs::path movedFrom = root_ / "in/moved.jpg";
    const fs::path movedTo = Write("out/d/moved.jpg", "moved bytes");
    const fs::path bothFrom = Write("in/both.jpg", "both bytes");
    const fs::path bothTo = root_ / "out/d/both.jpg";
    // Two names for one file reproduce a move that stopped halfway. The link needs out/d to exist
    // already, which the write of moved.jpg has seen to.
    ASSERT_EQ(::link(bothFrom.c_str(), bothTo.c_str()), 0);
    const fs::path blockedTo = Write("out/d/blocked.jpg", "blocked bytes");
    const fs::path blockedFrom = root_ / "in/blocked.jpg";
    const fs::path copyFrom = Write("in/copy.jpg", "copy bytes");
    const fs::path copyTo = Write("out/d/copy.jpg", "copy bytes");
    const fs::path editedFrom = Write("in/edited.jpg", "edited bytes");
    const fs::path editedTo = Write("out/d/edited.jpg", "edited bytes");

    std::vector<JournalEntry> entries;
    JournalEntry folder;
    folder.kind = JournalEntry::Kind::Folder;
    folder.from = root_ / "out/d";
    // The folder is recorded before the files put into it, so the backward undo reaches it last,
    // when it may have become empty.
    entries.push_back(folder);
    entries.push_back(Entry(JournalEntry::Kind::Move, movedFrom, movedTo));
    entries.push_back(Entry(JournalEntry::Kind::Move, bothFrom, bothTo));
    entries.push_back(Entry(JournalEntry::Kind::Move, blockedFrom, blockedTo));
    entries.push_back(Entry(JournalEntry::Kind::Copy, copyFrom, copyTo));
    entries.push_back(Entry(JournalEntry::Kind::Copy, editedFrom, editedTo));
    // These writes must come after the Entry calls. Made earlier, the newer in/blocked.jpg would
    // be the file whose digest is recorded, and the edited copy would match its entry and be
    // removed.
    Write("in/blocked.jpg", "a newer file");
    Write("out/d/edited.jpg", "edited since");

    using O = UndoStep::Outcome;
    // In entry order: the folder stays because blocked.jpg and edited.jpg are still in it, the
    // move goes back, the half-finished move loses its second name, the blocked one stays, the
    // untouched copy is removed and the edited copy is kept.
    EXPECT_EQ(UndoAll(entries),
              (std::vector<O>{O::Left, O::Restored, O::Restored, O::Left, O::Removed, O::Left}));
    EXPECT_EQ(Read(movedFrom), "moved bytes");
    EXPECT_EQ(Read(bothFrom), "both bytes");
    EXPECT_FALSE(fs::exists(bothTo));
    EXPECT_EQ(Read(blockedFrom), "a newer file");
    EXPECT_EQ(Read(blockedTo), "blocked bytes");
    EXPECT_EQ(Read(copyFrom), "copy bytes");
    EXPECT_FALSE(fs::exists(copyTo));
    EXPECT_EQ(Read(editedTo), "edited since");
    EXPECT_TRUE(fs::exists(root_ / "out/d"));  // not empty: kept

    // A second undo finds nothing more to do and breaks nothing.
    const auto again = UndoAll(entries);
    // Index 1 is the plain move: its file is already home and its new path is empty.
    EXPECT_EQ(again[1], O::Nothing);
    EXPECT_EQ(Read(movedFrom), "moved bytes");
}

TEST_F(Journal, MoveNeverReplacesAndCopiesKeepTheFile) {
    const fs::path a = Write("a.jpg", "A");
    const fs::path b = Write("b.jpg", "B");
    // The third argument asks for a copy instead of a move, and a null digest skips the comparison
    // with a planned state. taken tells an occupied destination from other failures.
    ipOrganizeNs::MoveResult r = ipOrganizeNs::MoveFile(a, b, false, nullptr);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.taken);
    EXPECT_EQ(Read(a), "A");
    EXPECT_EQ(Read(b), "B");

    ASSERT_EQ(::chmod(a.c_str(), 0640), 0);
    // A time far in the past cannot be mistaken for the moment of copying, so finding it on c.jpg
    // proves that it was carried over.
    const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, a.c_str(), old, 0), 0);
    std::string error;
    const auto digest = ipOrganizeNs::DigestFile(a, &error);
    ASSERT_TRUE(digest);
    // This is the SHA-256 of the single byte "A", with no line end.
    EXPECT_EQ(digest->sha256, "559aead08264d5795d3909718cdd05abd49572e84fe55590eef31a88a08fdffd");
    r = ipOrganizeNs::MoveFile(a, root_ / "c.jpg", true, &*digest);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.copied);
    EXPECT_EQ(Read(a), "A");
    EXPECT_EQ(Read(root_ / "c.jpg"), "A");
    struct stat st {};
    ASSERT_EQ(::stat((root_ / "c.jpg").c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also holds and leaves the permissions.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);

    // The original changed since it was planned: refused, no temporary file left.
    const ipOrganizeNs::FileDigest stale{1, std::string(64, '0')};
    // The stale digest has the right size, 1, and a wrong hash, so a comparison of sizes alone
    // would let this copy through.
    r = ipOrganizeNs::MoveFile(a, root_ / "d.jpg", true, &stale);
    EXPECT_FALSE(r.ok);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(root_))
        ++files;
    EXPECT_EQ(files, 3u);  // a, b, c
}

// Another file system, where one is mounted (tmpfs at /dev/shm): copied, verified, then removed.
TEST_F(Journal, MoveAcrossFileSystemsCopiesThenRemoves) {
    struct stat here {
    }, there{};
    // Equal device numbers mean one file system, where a move needs no copy and this test would
    // not reach the path it is for.
    if (::stat(root_.c_str(), &here) != 0 || ::stat("/dev/shm", &there) != 0 ||
        here.st_dev == there.st_dev || ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second writable file system";
    const fs::path a = Write("far.jpg", "far bytes");
    const fs::path to = fs::path("/dev/shm") / ("organize-" + std::to_string(::getpid()) + ".jpg");
    std::string error;
    const auto digest = ipOrganizeNs::DigestFile(a, &error);
    ipOrganizeNs::MoveResult r = ipOrganizeNs::MoveFile(a, to, false, &*digest);
    ASSERT_TRUE(r.ok) << r.error;
    // A move was asked for, so copied being true shows that the fallback ran.
    EXPECT_TRUE(r.copied);
    EXPECT_FALSE(fs::exists(a));
    EXPECT_EQ(Read(to), "far bytes");
    // The file lies outside the scratch folder, so TearDown would not remove it.
    fs::remove(to);
}

}  // namespace
