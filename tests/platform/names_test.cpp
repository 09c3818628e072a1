// Names, drives and the directory search against a table of drives, each rule over the host's
// file system and over the storage in memory alike.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform_test_support.h"
#include "tests/support/format_text.h"

namespace {

using platform_test::bytesOf;
using platform_test::makePlatform;
using platform_test::readAll;
using platform_test::StorageKind;
using platform_test::TestDrives;
using platform_test::textOf;
using storage::kNoHandle;

// Every suite instantiated below takes its storages from this list, alone or combined with a table
// of cases, so one expectation has to hold for both kinds.
const StorageKind kBothStorages[] = {StorageKind::Posix, StorageKind::Memory};

// Every file holds its own drive letter and path, so reading it tells which one was opened.
void writeTaggedFiles(const TestDrives& drives, const std::vector<std::string>& files,
                      char letter = 'C') {
    for (const std::string& file : files) {
        // The same letter goes into the contents and selects the drive, so the tag cannot disagree
        // with the place: "snd/x" with the default letter holds "C:snd/x".
        drives.writeFile(file, bytesOf(std::string(1, letter) + ":" + file), letter);
    }
}

/// The name of a case of a table run over both storages.
template <typename Case>
std::string caseName(const ::testing::TestParamInfo<std::tuple<Case, StorageKind>>& info) {
    // GoogleTest accepts only letters, digits and underscores in a case name and wants each name
    // unique within its suite, so a label must be one plain word that no other row of its table
    // uses.
    return std::string(std::get<0>(info.param).label) + "_" +
           platform_test::nameOf(std::get<1>(info.param));
}

/// A fixture of a test run over both storages: `drives` is made with `letters`.
class OverBothStorages : public ::testing::TestWithParam<StorageKind> {};

std::string storageName(const ::testing::TestParamInfo<StorageKind>& info) {
    return platform_test::nameOf(info.param);
}

struct LookupCase {
    const char* label;
    std::vector<std::string> files;  // on drive C
    std::string startIn;             // the current directory of drive C
    std::string name;
    std::string opened;  // "C:path" of the file that must open, "" when none may
    // Read only when `opened` is empty: it tells a name that means nothing from one that means a
    // directory, which exists but cannot be opened.
    bool isDirectory = false;
};

// GoogleTest finds this by argument-dependent lookup and prints the label in messages instead of
// the raw bytes of the struct.
void PrintTo(const LookupCase& c, std::ostream* os) {
    *os << c.label;
}

class LookupTest : public ::testing::TestWithParam<std::tuple<LookupCase, StorageKind>> {};

// The contents read back are compared with the tag, so opening the wrong file of several similar
// names fails the test just as opening none does.
TEST_P(LookupTest, OpensTheFileTheNameMeans) {
    const LookupCase& c = std::get<0>(GetParam());
    TestDrives drives(std::get<1>(GetParam()), "CD");
    writeTaggedFiles(drives, c.files);
    // Drive D has the same file name in every case, so a lookup that strays to the wrong drive
    // reads "D:bell.wav" instead of the expected "C:" tag.
    writeTaggedFiles(drives, {"bell.wav"}, 'D');
    drives.makeDirectory("empty");
    drives.startIn(c.startIn);
    auto host = drives.platform();

    const storage::Handle handle = host->openRead(c.name, nullptr);
    if (c.opened.empty()) {
        EXPECT_EQ(handle, kNoHandle);
        // A name that does not open must still be reported correctly: "empty" exists as a
        // directory, while "bells.wav" does not exist at all.
        EXPECT_EQ(host->exists(c.name, nullptr), c.isDirectory);
        return;
    }
    ASSERT_NE(handle, kNoHandle);
    EXPECT_EQ(readAll(*host, handle), c.opened);
    EXPECT_TRUE(host->exists(c.name, nullptr));
    EXPECT_EQ(host->close(handle), 0);
}

// An exact spelling wins, otherwise the first match in byte order: "bell.wav" fits "BELL.wav",
// "Bell.wav" and "bell.WAV" only without case, and "BELL.wav" sorts first because capitals have
// lower byte values. Folding stops at ASCII, so the bytes c3 a9 and c3 89 stay different. Each
// part of a path must exist when it is passed, so "no\..\bell.wav" fails although ".." would
// cancel "no". At the root ".." changes nothing, which turns "..\d\bell.wav" into a search for "d"
// on drive C itself.
const LookupCase kLookupCases[] = {
    {"Exact", {"bell.wav"}, "", "bell.wav", "C:bell.wav"},
    {"OtherCase", {"bell.wav"}, "", "BELL.WAV", "C:bell.wav"},
    {"ExactPreferred", {"BELL.wav", "Bell.wav", "bell.WAV"}, "", "bell.WAV", "C:bell.WAV"},
    {"FirstInByteOrder", {"bell.WAV", "Bell.wav", "BELL.wav"}, "", "bell.wav", "C:BELL.wav"},
    {"OnlyAsciiLettersFold", {"b\xc3\xa9ll.wav"}, "", "B\xc3\x89LL.WAV", ""},
    {"DirectoriesWithoutCase", {"Snd/Bell.wav"}, "", "SND\\bELL.wav", "C:Snd/Bell.wav"},
    {"SlashAndBackslashAlike", {"snd/deep/x.wav"}, "", "snd/DEEP\\x.wav", "C:snd/deep/x.wav"},
    {"DotAndDotDot", {"bell.wav", "snd/x"}, "", ".\\snd\\.\\..\\bell.wav", "C:bell.wav"},
    {"DotDotStaysAtRoot", {"bell.wav"}, "", "..\\..\\..\\bell.wav", "C:bell.wav"},
    {"DotDotCannotLeaveTheDrive", {}, "", "..\\d\\bell.wav", ""},
    {"RelativeToCurrent", {"snd/bell.wav", "bell.wav"}, "snd", "BELL.WAV", "C:snd/bell.wav"},
    {"LeadingSeparatorIsRoot", {"snd/bell.wav", "bell.wav"}, "snd", "\\bell.wav", "C:bell.wav"},
    {"ParentOfCurrent", {"snd/bell.wav", "bell.wav"}, "snd", "..\\bell.wav", "C:bell.wav"},
    {"OtherDrive", {"bell.wav"}, "", "d:BELL.WAV", "D:bell.wav"},
    {"OtherDriveAbsolute", {}, "snd", "D:\\bell.wav", "D:bell.wav"},
    {"UnknownDrive", {"bell.wav"}, "", "Q:bell.wav", ""},
    {"Missing", {"bell.wav"}, "", "bells.wav", ""},
    {"FileIsNoDirectory", {"bell.wav"}, "", "bell.wav\\x", ""},
    {"MissingDirectoryOnTheWay", {"bell.wav"}, "", "no\\..\\bell.wav", ""},
    {"DirectoryCannotBeOpened", {}, "", "empty", "", true},
};

INSTANTIATE_TEST_SUITE_P(Names, LookupTest,
                         ::testing::Combine(::testing::ValuesIn(kLookupCases),
                                            ::testing::ValuesIn(kBothStorages)),
                         caseName<LookupCase>);

// Uses the host's file system alone, because the case needs a real FIFO and a real symbolic link.
TEST(NamesTest, ExistsFindsDirectoriesAndEveryEntry) {
    harness::Sandbox sandbox("C");
    sandbox.makeDirectory("Out");
    ASSERT_EQ(mkfifo(sandbox.path("pipe").c_str(), 0600), 0);
    // The link's target does not exist, so the expectation below holds only if the entry itself is
    // looked at and the link is not followed.
    std::filesystem::create_symlink("nowhere", sandbox.path("dangling"));
    auto host = makePlatform(sandbox);
    EXPECT_TRUE(host->exists("OUT", nullptr));
    // A separator after a directory's name is accepted, and a lone separator means the root, but
    // an empty name means nothing.
    EXPECT_TRUE(host->exists("out\\", nullptr));
    EXPECT_TRUE(host->exists("PIPE", nullptr));
    EXPECT_TRUE(host->exists("dangling", nullptr));
    EXPECT_TRUE(host->exists("\\", nullptr));
    EXPECT_FALSE(host->exists("", nullptr));
    EXPECT_FALSE(host->exists("out\\nothing", nullptr));
}

// A plain blocking open of a FIFO for reading waits until some writer opens it. Nobody does here,
// so a platform that opened it that way would stall the whole test run instead of failing one
// test.
TEST(NamesTest, OpeningAFifoWithoutWriterDoesNotHang) {
    harness::Sandbox sandbox("C");
    ASSERT_EQ(mkfifo(sandbox.path("pipe").c_str(), 0600), 0);
    auto host = makePlatform(sandbox);
    const storage::Handle handle = host->openRead("pipe", nullptr);
    ASSERT_NE(handle, kNoHandle);
    EXPECT_EQ(host->close(handle), 0);
}

class BaseDirectoryTest : public OverBothStorages {};

TEST_P(BaseDirectoryTest, ResolvesRelativeNames) {
    TestDrives drives(GetParam(), "CD");
    writeTaggedFiles(drives, {"snd/bell.wav", "bell.wav"});
    auto host = drives.platform();
    // Drives are numbered from A as 1, so 3 is drive C. The components lead from the drive's root
    // down to the directory.
    const platform::DirectoryPlace snd{3, {"snd"}};
    // "bell.wav" also exists at the root, which is the current directory, so only the tag shows
    // that the base was used.
    const storage::Handle inSnd = host->openRead("BELL.WAV", &snd);
    ASSERT_NE(inSnd, kNoHandle);
    EXPECT_EQ(readAll(*host, inSnd), "C:snd/bell.wav");
    EXPECT_TRUE(host->exists("bell.wav", &snd));
    // An absolute name leaves the base aside.
    const storage::Handle atRoot = host->openRead("\\bell.wav", &snd);
    ASSERT_NE(atRoot, kNoHandle);
    EXPECT_EQ(readAll(*host, atRoot), "C:bell.wav");
}

INSTANTIATE_TEST_SUITE_P(Names, BaseDirectoryTest, ::testing::ValuesIn(kBothStorages), storageName);

struct CreateCase {
    const char* label;
    std::vector<std::string> files;  // on drive C, each holding "old"
    std::string name;
    // Compared element by element with what `files()` yields, so the order of the names matters.
    // Directories without files are not listed.
    std::vector<std::string> afterwards;  // every file of drive C after the create
    std::string written;                  // the file that holds the new contents, "" if none
};

void PrintTo(const CreateCase& c, std::ostream* os) {
    *os << c.label;
}

class CreateTest : public ::testing::TestWithParam<std::tuple<CreateCase, StorageKind>> {};

// Checks the whole drive after the create, not just the target: a file replaced by mistake, left
// over or made under another spelling shows up in the names or contents.
TEST_P(CreateTest, CreatesOrReplacesTheRightEntry) {
    const CreateCase& c = std::get<0>(GetParam());
    TestDrives drives(std::get<1>(GetParam()), "CD");
    for (const std::string& file : c.files) {
        drives.writeFile(file, bytesOf("old"));
    }
    // Made for every case: it lets "sub\X.VOC" be found without case, and it is the directory that
    // "SUB" must fail to replace.
    drives.makeDirectory("Sub");
    auto host = drives.platform();

    const storage::Handle handle = host->create(c.name);
    // After a refused create the loop below still runs, and proves that no file appeared and that
    // old contents survived.
    if (c.written.empty()) {
        EXPECT_EQ(handle, kNoHandle);
    } else {
        ASSERT_NE(handle, kNoHandle);
        const auto bytes = bytesOf("new");
        EXPECT_EQ(host->write(handle, bytes), 3);
        // Written bytes may be held back until the close, so the contents are looked at only
        // afterwards.
        EXPECT_EQ(host->close(handle), 0);
    }
    const auto files = drives.files();
    std::vector<std::string> names;
    for (const auto& [name, contents] : files) {
        names.push_back(name);
        EXPECT_EQ(textOf(contents), name == c.written ? "new" : "old") << name;
    }
    EXPECT_EQ(names, c.afterwards);
}

// A replaced file keeps the spelling it already had: "OUT.VOC" over "out.voc" leaves "out.voc",
// while a new file takes the typed case. Without an exact match the first in byte order is
// replaced, so "Out.Voc" hits "OUT.voc" and leaves "out.voc" old. "D:" fails because it names no
// file. The 250-byte name is just under the 255 bytes that common file systems allow for one name.
const CreateCase kCreateCases[] = {
    {"NewKeepsTypedCase", {}, "New.Voc", {"New.Voc"}, "New.Voc"},
    {"ExistingOtherCaseReplaced", {"out.voc"}, "OUT.VOC", {"out.voc"}, "out.voc"},
    {"ExactMatchPreferred", {"OUT.voc", "out.voc"}, "out.voc", {"OUT.voc", "out.voc"}, "out.voc"},
    {"FirstInByteOrderReplaced",
     {"out.voc", "OUT.voc"},
     "Out.Voc",
     {"OUT.voc", "out.voc"},
     "OUT.voc"},
    {"InDirectoryFoundWithoutCase", {}, "sub\\X.VOC", {"Sub/X.VOC"}, "Sub/X.VOC"},
    {"LeadingSeparatorOnTheDrive", {}, "/8", {"8"}, "8"},
    {"MissingDirectory", {}, "nosuch\\x.voc", {}, ""},
    {"UnknownDrive", {}, "Q:x.voc", {}, ""},
    {"DriveAlone", {}, "D:", {}, ""},
    {"ADirectory", {}, "SUB", {}, ""},
    {"LongName",
     {},
     "sub\\" + std::string(250, 'n'),
     {"Sub/" + std::string(250, 'n')},
     "Sub/" + std::string(250, 'n')},
};

INSTANTIATE_TEST_SUITE_P(Names, CreateTest,
                         ::testing::Combine(::testing::ValuesIn(kCreateCases),
                                            ::testing::ValuesIn(kBothStorages)),
                         caseName<CreateCase>);

TEST(NamesTest, CreatedFileHasTheUsualMode) {
    harness::Sandbox sandbox("C");
    auto host = makePlatform(sandbox);
    // The mask belongs to the whole process. It is fixed here so the result does not depend on the
    // caller's environment, and put back before the first assertion, which could leave the test
    // early.
    const mode_t previous = umask(022);
    const storage::Handle handle = host->create("made");
    umask(previous);
    ASSERT_NE(handle, kNoHandle);
    host->close(handle);
    struct stat status {};
    ASSERT_EQ(stat(sandbox.path("made").c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    // The usual 0666 for a new file, less the mask 022, gives 0644. A file made with private 0600
    // permissions would fail here.
    EXPECT_EQ(status.st_mode & 0777, 0644u);
}

// A directory with files of every kind that a search must find or pass over. The storage in
// memory has neither links nor FIFOs: there "link.wav" is a copy of "b.wav".
class SearchTest : public OverBothStorages {
  protected:
    void SetUp() override {
        // On the host a backslash or a colon is an ordinary byte in a file name, but in the names
        // used here it marks a directory or a drive, so such files cannot be named and must be
        // passed over.
        for (const char* name : {"b.wav", "A.wav", "a.WAV", "ab.wav", "c.txt", ".hidden.wav",
                                 "back\\slash.wav", "co:lon.wav", "noext"}) {
            drives.writeFile(name, bytesOf("x"));
        }
        drives.writeFile("snd/Bell.voc", bytesOf("x"));
        drives.writeFile("snd/bark.VOC", bytesOf("x"));
        drives.writeFile("out/far.voc", bytesOf("x"), 'D');
        drives.makeDirectory("dir.wav");
        // With "out" as the current directory of D, "d:*.voc" must reach the file without naming
        // the directory.
        drives.startIn("out", 'D');
        // The copy of the link lets both storages share the same expected lists. The entries made
        // further down are simply absent in memory.
        if (drives.kind() == StorageKind::Memory) {
            drives.writeFile("link.wav", bytesOf("x"));
            return;
        }
        const harness::Sandbox& sandbox = drives.sandbox();
        ASSERT_EQ(mkfifo(sandbox.path("fifo.wav").c_str(), 0600), 0);
        // Relative link targets are resolved from the link's own directory. Of the three links
        // only this one leads to a file, so it alone may be found.
        std::filesystem::create_symlink("b.wav", sandbox.path("link.wav"));
        std::filesystem::create_symlink("dir.wav", sandbox.path("dirlink.wav"));
        std::filesystem::create_symlink("nowhere", sandbox.path("dangling.wav"));
    }

    // Collects the names in the order the platform returns them. Each call makes a new platform,
    // so no search affects the next, and a `findFirst` that finds nothing gives an empty list.
    std::vector<std::string> search(const std::string& pattern, unsigned attributes = 0) {
        auto host = drives.platform();
        std::vector<std::string> found;
        platform::SearchState state;
        for (bool more = host->findFirst(pattern, attributes, state); more;
             more = host->findNext(state)) {
            found.push_back(state.name);
        }
        return found;
    }

    // Initialised while the fixture is constructed, so the drives are there before `SetUp` fills
    // them.
    TestDrives drives{GetParam(), "CD"};
};

INSTANTIATE_TEST_SUITE_P(Names, SearchTest, ::testing::ValuesIn(kBothStorages), storageName);

using Names = std::vector<std::string>;

TEST_P(SearchTest, StarMatchesAnyRunInCaseBlindOrder) {
    // Names are ordered without case and ties by byte value: "A.wav" and "a.WAV" are equal when
    // folded, and "A" is the lower byte. Both come before "ab.wav" because "." sorts before "b".
    EXPECT_EQ(search("*.wav"), (Names{"A.wav", "a.WAV", "ab.wav", "b.wav", "link.wav"}));
    EXPECT_EQ(search("*.WAV", platform::kSearchArchive), search("*.wav"));
    EXPECT_EQ(search("*"),
              (Names{"A.wav", "a.WAV", "ab.wav", "b.wav", "c.txt", "link.wav", "noext"}));
    // The dot is matched literally, so "noext" is left out, unlike in DOS, where "*.*" means every
    // file.
    EXPECT_EQ(search("*.*"), (Names{"A.wav", "a.WAV", "ab.wav", "b.wav", "c.txt", "link.wav"}));
    EXPECT_EQ(search("*a*"), (Names{"A.wav", "a.WAV", "ab.wav", "b.wav", "link.wav"}));
    // A star also matches an empty run, here the nothing after "noext".
    EXPECT_EQ(search("noext*"), (Names{"noext"}));
}

TEST_P(SearchTest, QuestionMarkMatchesExactlyOneByte) {
    EXPECT_EQ(search("?.wav"), (Names{"A.wav", "a.WAV", "b.wav"}));
    EXPECT_EQ(search("??.wav"), (Names{"ab.wav"}));
    EXPECT_EQ(search("a?.wav"), (Names{"ab.wav"}));
    // No file has a name of a single byte, and the question mark does not stretch to longer ones.
    EXPECT_EQ(search("?"), Names{});
}

TEST_P(SearchTest, NameWithoutWildcardsFoundWithoutCase) {
    // The name reported is the one stored, not the one typed.
    EXPECT_EQ(search("B.WAV"), (Names{"b.wav"}));
    EXPECT_EQ(search("missing.wav"), Names{});
}

TEST_P(SearchTest, NeverFindsHiddenDirectoriesOrSystemFiles) {
    const Names all = search("*");
    for (const char* name : {".hidden.wav", "dir.wav", "fifo.wav", "dirlink.wav", "dangling.wav",
                             "back\\slash.wav", "co:lon.wav"}) {
        EXPECT_EQ(std::count(all.begin(), all.end(), name), 0) << name;
    }
    // Asking for a hidden file by its full name does not bring it out either.
    EXPECT_EQ(search(".hidden.wav"), Names{});
    EXPECT_EQ(search("*slash.wav"), Names{});
}

TEST_P(SearchTest, DirectoryPartAndDrive) {
    // Case-blind order puts "bark.VOC" first; plain byte order would begin with the capital of
    // "Bell.voc".
    EXPECT_EQ(search("SND\\b*.voc"), (Names{"bark.VOC", "Bell.voc"}));
    EXPECT_EQ(search("d:*.voc"), (Names{"far.voc"}));
    EXPECT_EQ(search("D:\\OUT\\*"), (Names{"far.voc"}));
    EXPECT_EQ(search("nosuch\\*"), Names{});
    EXPECT_EQ(search("Q:*"), Names{});
    // Nothing follows the separator, so there is no pattern to match, although the directory
    // itself has files.
    EXPECT_EQ(search("snd\\"), Names{});

    auto host = drives.platform();
    platform::SearchState state;
    ASSERT_TRUE(host->findFirst("Snd/*.VOC", 0, state));
    EXPECT_EQ(state.directory.drive, 3);
    // The place holds the stored spelling "snd", not the typed "Snd", and names the directory in
    // full from the root.
    EXPECT_EQ(state.directory.components, Names{"snd"});
    // The matches open through the place where they were found.
    const storage::Handle handle = host->openRead(state.name, &state.directory);
    EXPECT_NE(handle, kNoHandle);
    // The same state is used again, and the second search replaces its place: "d:*" starts in D's
    // current directory, so the text is "D:\out".
    ASSERT_TRUE(host->findFirst("d:*", 0, state));
    EXPECT_EQ(host->placeText(state.directory), "D:\\out");
}

TEST_P(SearchTest, ListIsFixedAtFindFirst) {
    auto host = drives.platform();
    platform::SearchState state;
    ASSERT_TRUE(host->findFirst("*.wav", 0, state));
    EXPECT_EQ(state.name, "A.wav");
    // A file made during the batch is never met; one removed is still returned.
    const storage::Handle made = host->create("aa.wav");
    ASSERT_NE(made, kNoHandle);
    host->close(made);
    drives.removeFile("b.wav");
    Names rest;
    while (host->findNext(state)) {
        rest.push_back(state.name);
    }
    // The removed "b.wav" is still in the list, so whoever walks a search must expect that opening
    // a returned name can fail.
    EXPECT_EQ(rest, (Names{"a.WAV", "ab.wav", "b.wav", "link.wav"}));
    // Asking again after the end is allowed and goes on answering false.
    EXPECT_FALSE(host->findNext(state));
}

class DriveTest : public OverBothStorages {
  protected:
    void SetUp() override {
        drives.makeDirectory("snd/deep");
        drives.writeFile("file", bytesOf("x"));
        drives.makeDirectory("out/deep", 'D');
        drives.startIn("out", 'D');
        host = drives.platform();
    }

    // `currentPlace` describes the selected drive only, so the drive is selected for the moment
    // and the former one put back. Pass a drive that exists: a failed selection leaves the drive
    // as it was, and the text would describe that one.
    std::string placeOf(int drive) {
        const int current = host->currentDrive();
        host->selectDrive(drive);
        const std::string text = host->placeText(host->currentPlace());
        host->selectDrive(current);
        return text;
    }

    TestDrives drives{GetParam(), "CDE"};
    // Declared after `drives`, so it is destroyed before the storage it was made from.
    std::unique_ptr<platform::StoragePlatform> host;
};

INSTANTIATE_TEST_SUITE_P(Names, DriveTest, ::testing::ValuesIn(kBothStorages), storageName);

TEST_P(DriveTest, EachDriveKeepsItsOwnDirectory) {
    EXPECT_EQ(host->currentDrive(), 3);
    EXPECT_EQ(placeOf(3), "C:\\");
    EXPECT_EQ(placeOf(4), "D:\\out");
    EXPECT_EQ(placeOf(5), "E:\\");

    EXPECT_EQ(host->changeDirectory("SND\\Deep"), 0);
    // A drive letter without a separator starts from that drive's own directory: D is in "out", so
    // "DEEP" leads to "D:\out\deep" while C stays selected.
    EXPECT_EQ(host->changeDirectory("d:DEEP"), 0);
    EXPECT_EQ(host->currentDrive(), 3);  // changing a directory never changes the drive
    EXPECT_EQ(placeOf(3), "C:\\snd\\deep");
    EXPECT_EQ(placeOf(4), "D:\\out\\deep");

    EXPECT_EQ(host->selectDrive(4), 0);
    EXPECT_EQ(host->currentDrive(), 4);
    // Without a letter the change applies to the selected drive, now D, and C keeps its place.
    EXPECT_EQ(host->changeDirectory(".."), 0);
    EXPECT_EQ(placeOf(4), "D:\\out");
    EXPECT_EQ(placeOf(3), "C:\\snd\\deep");
}

TEST_P(DriveTest, DotDotAtTheRootStaysThere) {
    EXPECT_EQ(host->changeDirectory(".."), 0);
    // Step by step from the root: "..", ".." stay there, "snd" goes down, ".." comes back up, and
    // the last ".." stays again.
    EXPECT_EQ(host->changeDirectory("..\\..\\snd\\..\\.."), 0);
    EXPECT_EQ(placeOf(3), "C:\\");
    EXPECT_EQ(host->changeDirectory("D:\\"), 0);
    EXPECT_EQ(placeOf(4), "D:\\");
}

TEST_P(DriveTest, UnknownDriveCannotBeSelected) {
    // Moves off the starting drive first, so the check after the failures shows that they left the
    // selection alone and did not fall back to C.
    ASSERT_EQ(host->selectDrive(4), 0);
    // Drives C, D and E are 3 to 5. Numbers 1 and 26 are letters without a drive, 0 and 27 lie
    // outside the alphabet.
    EXPECT_EQ(host->selectDrive(1), -1);
    EXPECT_EQ(host->selectDrive(26), -1);
    EXPECT_EQ(host->selectDrive(0), -1);
    EXPECT_EQ(host->selectDrive(27), -1);
    EXPECT_EQ(host->currentDrive(), 4);
    EXPECT_EQ(host->changeDirectory("Q:\\"), -1);
    EXPECT_EQ(host->create("Z:\\x"), kNoHandle);
}

TEST_P(DriveTest, ChangeDirectoryFailsOnWhatIsNoDirectory) {
    EXPECT_EQ(host->changeDirectory("D:"), -1);
    EXPECT_EQ(host->changeDirectory(""), -1);
    EXPECT_EQ(host->changeDirectory("nosuch"), -1);
    EXPECT_EQ(host->changeDirectory("file"), -1);
    // "file" is refused as soon as it is passed, so the ".." after it cannot cancel it.
    EXPECT_EQ(host->changeDirectory("file\\.."), -1);
    // None of the failed changes moved either drive.
    EXPECT_EQ(placeOf(3), "C:\\");
    EXPECT_EQ(placeOf(4), "D:\\out");
}

TEST_P(DriveTest, RestorePlaceSelectsTheDriveEvenWhenTheDirectoryIsGone) {
    ASSERT_EQ(host->changeDirectory("snd\\deep"), 0);
    const platform::DirectoryPlace start = host->currentPlace();
    ASSERT_EQ(host->selectDrive(4), 0);
    // Puts C back at its root while D stays selected, so the restore has both a drive and a
    // directory to bring back.
    ASSERT_EQ(host->changeDirectory("C:\\"), 0);
    EXPECT_EQ(host->restorePlace(start), 0);
    EXPECT_EQ(host->currentDrive(), 3);
    EXPECT_EQ(placeOf(3), "C:\\snd\\deep");

    if (drives.kind() == StorageKind::Memory) {
        return;  // directories in memory are never removed
    }
    ASSERT_EQ(host->selectDrive(4), 0);
    ASSERT_EQ(host->changeDirectory("C:\\"), 0);
    std::filesystem::remove(drives.sandbox().path("snd/deep"));
    // The failure reports the lost directory, yet drive C is selected all the same and stays at
    // the root, where it was put two steps before.
    EXPECT_EQ(host->restorePlace(start), -1);
    EXPECT_EQ(host->currentDrive(), 3);
    EXPECT_EQ(placeOf(3), "C:\\");
}

TEST_P(DriveTest, TheProcessWorkingDirectoryIsNeverChanged) {
    // Current directories belong to the platform object. Changing the real one would move every
    // relative path used elsewhere in the process.
    const std::filesystem::path before = std::filesystem::current_path();
    EXPECT_EQ(host->changeDirectory("snd"), 0);
    EXPECT_EQ(host->changeDirectory("D:deep"), 0);
    EXPECT_EQ(std::filesystem::current_path(), before);
}

TEST(HostConfigTest, DriveCIsTheHostRootAtTheWorkingDirectory) {
    const platform::PlatformConfig config = platform::hostConfig();
    ASSERT_EQ(config.drives.size(), 1u);
    EXPECT_EQ(config.drives[0].letter, 'C');
    EXPECT_EQ(config.drives[0].hostRoot, "/");
    platform::PosixPlatform host(config);
    std::string expected = "C:\\";
    bool first = true;
    // `relative_path` drops the leading slash, which "C:\" already stands for: "/a/b" becomes
    // "C:\a\b". The first part therefore gets no separator, and at the root itself the loop adds
    // nothing.
    for (const auto& part : std::filesystem::current_path().relative_path()) {
        if (!first) {
            expected += '\\';
        }
        expected += part.string();
        first = false;
    }
    EXPECT_EQ(host.placeText(host.currentPlace()), expected);
    EXPECT_EQ(host.currentDrive(), 3);
    // The configuration holds one drive, so D cannot be selected.
    EXPECT_EQ(host.selectDrive(4), -1);
}

TEST(TextTest, FormatsWithoutALengthLimit) {
    // A doubled percent sign gives a single one, and the trailing carriage return is kept.
    EXPECT_EQ(harness::formatText("%s -> %s %d %% \r", "A", "B", 7), "A -> B 7 % \r");
    // The result must have all 1000 bytes, which shows that long text is not cut at a small fixed
    // buffer.
    EXPECT_EQ(harness::formatText("%s", std::string(1000, 'x').c_str()).size(), 1000u);
}

}  // namespace
