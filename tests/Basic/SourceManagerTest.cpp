/*
 * Tests how SourceManager maps source locations to files, offsets, lines and columns, and how it
 * reports unusable input. Text enters either as a file, through an in-memory file system, a
 * counting wrapper and FileManager, or directly as a memory buffer; createFileID then gives it a
 * FileID and a range of offsets. GoogleTest builds a fresh fixture per test, so IDs start at 1 and
 * offsets at 2, which the literal numbers below rely on. Within a test the order of calls matters,
 * because lookups and line queries leave cached state that later queries may use. Diagnostics end
 * up in a recording consumer, where tests check their ID, text and order.
 */
#include "Basic/SourceManager.h"
#include "Basic/Diagnostic.h"
#include "Basic/FileManager.h"
#include "Basic/SourceManagerInternals.h"

#include "SourceModelTestHelpers.h"

#include "gtest/gtest.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace tresk;
using smtest::buffer;
using smtest::CountingFileSystem;
using smtest::RecordingConsumer;

namespace {

// Wires a SourceManager to a file system whose failures and sizes a test can control. Tests add
// content through MemFS, set faults on FS, and then look files up through FM, so the faults have
// to be in place before the step they should affect.
class SourceManagerTest : public ::testing::Test {
protected:
  SourceManagerTest()
      : MemFS(new vfs::InMemoryFileSystem()), FS(new CountingFileSystem(MemFS)),
        FM(FileSystemOptions(), FS),
        Diags(new DiagnosticIDs(), new DiagnosticOptions(), &Consumer, false),
        SM(Diags, FM) {}

  // Adds the text to MemFS, looks it up through FM and registers the resulting entry. If MemFS
  // refuses the file, the result is an invalid FileID, so callers that depend on the entry should
  // check it. The default IncludeLoc is invalid, which means the file was not included from
  // anywhere.
  FileID addFile(const std::string &Name, const std::string &Text,
                 SrcMgr::CharacteristicKind Kind = SrcMgr::C_User,
                 SourceLocation IncludeLoc = SourceLocation()) {
    if (!MemFS->addFile(Name, 0, buffer(Text, Name)))
      return FileID();
    return SM.createFileID(FM.getFile(Name), IncludeLoc, Kind);
  }
  // Registers text without involving the file system or FM, so the entry has no FileEntry behind
  // it. The name defaults to "buf", and several buffers may share it.
  FileID addBuffer(const std::string &Text, const std::string &Name = "buf") {
    return SM.createFileID(buffer(Text, Name));
  }
  // Returns the table of line start offsets for a file. The line query at position 0 is there for
  // its side effect: it makes the manager compute SourceLineCache, which is read directly
  // afterwards. Invalid starts as true, so the check also proves that the call wrote the flag.
  std::vector<unsigned> lineStarts(FileID FID) {
    bool Invalid = true;
    SM.getLineNumber(FID, 0, &Invalid);
    EXPECT_FALSE(Invalid);
    return SM.getSLocEntry(FID).getFile().getContentCache()->SourceLineCache;
  }

  // C++ initialises members in the order declared here, whatever the constructor's list says. FS
  // wraps MemFS, FM reads through FS, Diags holds the address of Consumer, and SM uses Diags and
  // FM, so moving a member above one it depends on would hand out something not yet constructed.
  // Destruction runs in reverse, with SM going first.
  ovra::IntrusiveRefCntPtr<vfs::InMemoryFileSystem> MemFS;
  ovra::IntrusiveRefCntPtr<CountingFileSystem> FS;
  FileManager FM;
  RecordingConsumer Consumer;
  DiagnosticsEngine Diags;
  SourceManager SM;
};

//===----------------------------------------------------------------------===//
// Entries and lookup
//===----------------------------------------------------------------------===//

TEST_F(SourceManagerTest, EntriesAreLaidOutWithOneSpareOffset) {
  // An invalid location decomposes to the invalid FileID, before and without any file being
  // registered.
  EXPECT_EQ(FileID(), SM.getDecomposedLoc(SourceLocation()).first);
  EXPECT_EQ(2u, SM.getNextLocalOffset()) << "the sentinel spans 0 and 1";

  FileID A = addBuffer("0123456789");
  FileID B = addBuffer("abcde");
  EXPECT_EQ(1, A.getOpaqueValue());
  EXPECT_EQ(2, B.getOpaqueValue());
  // A starts at 2, just after the sentinel. Its 10 characters plus one spare offset take 2 to 12,
  // so B starts at 13. B's 5 characters plus a spare take 13 to 18, which leaves 19 as the next
  // free offset.
  EXPECT_EQ(SourceLocation::getFileLoc(2), SM.getStartLocOfFile(A));
  EXPECT_EQ(SourceLocation::getFileLoc(13), SM.getStartLocOfFile(B));
  EXPECT_EQ(19u, SM.getNextLocalOffset());
  // Sizes leave out the spare offset, so A reports 10 although it occupies 11 offsets. An invalid
  // ID and the ID -1 both report 0.
  EXPECT_EQ(10u, SM.getFileIDSize(A));
  EXPECT_EQ(5u, SM.getFileIDSize(B));
  EXPECT_EQ(0u, SM.getFileIDSize(FileID()));
  EXPECT_EQ(0u, SM.getFileIDSize(FileID::get(-1)));

  // Each row gives a raw offset, the ID expected to own it and the position inside that file. The
  // spare offset still belongs to its file, so a location one past the last character resolves to
  // that file and not to the next: 12 is position 10 of A, and 18 is position 5 of B. Offsets 0
  // and 1 are the sentinel's, and 19 onwards is unallocated.
  struct {
    unsigned Offset;
    int FID;
    unsigned InFile;
  } Cases[] = {
      {0, 0, 0},  {1, 0, 0},  {2, 1, 0},  {11, 1, 9},   {12, 1, 10} /*spare*/,
      {13, 2, 0}, {18, 2, 5}, {19, 0, 0}, {5000, 0, 0},
  };
  for (const auto &C : Cases) {
    auto D = SM.getDecomposedLoc(SourceLocation::getFileLoc(C.Offset));
    EXPECT_EQ(C.FID, D.first.getOpaqueValue()) << "offset " << C.Offset;
    EXPECT_EQ(C.InFile, D.second) << "offset " << C.Offset;
  }
}

TEST_F(SourceManagerTest, FileIDLookupMatchesABruteForceSearch) {
  // The fixed seed makes a failure repeatable, since the standard defines the exact output of
  // mt19937.
  std::mt19937 Rng(301);
  std::vector<unsigned> Starts;
  for (int I = 0; I != 60; ++I) {
    // Lengths run from 0 to 39. An empty buffer still takes one offset, so no two files share a
    // start.
    FileID F = addBuffer(std::string(Rng() % 40, 'x'));
    Starts.push_back(SM.getStartLocOfFile(F).getOffset());
  }
  // The reference answer. Starts is ascending, so the last start at or below Offset wins, and its
  // index plus one is the ID because these buffers are the first entries created. Offsets below 2
  // and those not yet allocated give 0.
  auto Expected = [&](unsigned Offset) {
    int ID = 0;
    for (unsigned I = 0; I != Starts.size(); ++I)
      if (Starts[I] <= Offset)
        ID = static_cast<int>(I) + 1;
    return Offset < 2 || Offset >= SM.getNextLocalOffset() ? 0 : ID;
  };
  // Random jumps exercise the probe and the binary search, a sequential
  // sweep the last-lookup cache.
  for (int I = 0; I != 2000; ++I) {
    // Reaches up to 9 offsets past the last allocated one, so misses are tested along with hits.
    unsigned Offset = Rng() % (SM.getNextLocalOffset() + 10);
    ASSERT_EQ(Expected(Offset),
              SM.getFileID(SourceLocation::getFileLoc(Offset)).getOpaqueValue())
        << "offset " << Offset;
  }
  for (unsigned Offset = 0; Offset != SM.getNextLocalOffset(); ++Offset)
    ASSERT_EQ(
        Expected(Offset),
        SM.getFileID(SourceLocation::getFileLoc(Offset)).getOpaqueValue());
}

TEST_F(SourceManagerTest, ExpansionEntries) {
  FileID F = addBuffer("abcdef");
  // The buffer starts at offset 2, so Spell is the 'c' at position 2 and Exp the 'e' at position
  // 4. Keeping them apart shows which of the two a query followed.
  SourceLocation Spell = SM.getStartLocOfFile(F).getLocWithOffset(2);
  SourceLocation Exp = SM.getStartLocOfFile(F).getLocWithOffset(4);
  unsigned Before = SM.getNextLocalOffset();
  SourceLocation M = SM.createExpansionLoc(Spell, Exp, Exp, 3);
  EXPECT_TRUE(M.isMacroID());
  EXPECT_EQ(Before + 4, SM.getNextLocalOffset()) << "token length + 1";

  // Offset 3 is one past the 3-character token, yet it still resolves to the expansion entry,
  // thanks to the spare offset.
  FileID MF = SM.getFileID(M.getLocWithOffset(3));
  EXPECT_TRUE(SM.getSLocEntry(MF).isExpansion());
  // An offset into the expansion carries over to the spelling side, so M + 1 is spelled at Spell +
  // 1, position 3 of the buffer. On the expansion side it is dropped: M + 1 still expands at Exp,
  // position 4.
  EXPECT_EQ(Spell.getLocWithOffset(1),
            SM.getSpellingLoc(M.getLocWithOffset(1)));
  EXPECT_EQ(Exp, SM.getExpansionLoc(M.getLocWithOffset(1)));
  EXPECT_EQ(F, SM.getDecomposedSpellingLoc(M.getLocWithOffset(1)).first);
  EXPECT_EQ(3u, SM.getDecomposedSpellingLoc(M.getLocWithOffset(1)).second);
  EXPECT_EQ(4u, SM.getDecomposedExpansionLoc(M).second);
  // A file location is its own spelling and expansion location.
  EXPECT_EQ(Spell, SM.getSpellingLoc(Spell));
  EXPECT_EQ(Spell, SM.getExpansionLoc(Spell));

  bool Invalid = false;
  // An expansion has no text of its own. The call still returns a usable placeholder instead of
  // null, so the flag is what tells a caller that the content is not real.
  const ovra::MemoryBuffer *Fake = SM.getBuffer(MF, &Invalid);
  EXPECT_TRUE(Invalid);
  EXPECT_EQ("<<<INVALID BUFFER>>", Fake->getBuffer());
  EXPECT_EQ("", Fake->getBufferIdentifier());
  EXPECT_EQ(Fake, SM.getBuffer(FileID(), &Invalid)) << "one fake buffer";
  EXPECT_EQ(SourceLocation(), SM.getStartLocOfFile(MF));

  // A macro-argument expansion's immediate range collapses to its start.
  SourceLocation Arg = SM.createMacroArgExpansionLoc(Spell, M, 1);
  auto R = SM.getImmediateExpansionRange(Arg);
  EXPECT_EQ(M, R.first);
  EXPECT_EQ(M, R.second);
  EXPECT_TRUE(SM.isMacroArgExpansion(Arg));
  // The immediate range stops one level up, at M, which is itself a macro location. The full range
  // keeps climbing until it reaches a file location, here Exp.
  auto Full = SM.getExpansionRange(Arg);
  EXPECT_EQ(Exp, Full.first);
  EXPECT_EQ(Exp, Full.second);
}

TEST_F(SourceManagerTest, TranslateFileAndEntries) {
  ASSERT_TRUE(MemFS->addFile("a.h", 0, buffer("x")));
  const FileEntry *FE = FM.getFile("a.h");
  ASSERT_NE(nullptr, FE);
  // Looking a file up in FM does not register it with SM. The content cache appears once
  // createFileID has been called for the entry.
  EXPECT_FALSE(SM.hasContentCache(FE));
  EXPECT_EQ(FileID(), SM.translateFile(FE));
  // Takes ID 1, so the file's own IDs are not the first ones, and gives the check on FileID 1
  // below an entry without a FileEntry.
  addBuffer("pad");
  FileID First = SM.createFileID(FE, SourceLocation(), SrcMgr::C_User);
  FileID Second = SM.createFileID(FE, SourceLocation(), SrcMgr::C_User);
  EXPECT_NE(First, Second);
  EXPECT_TRUE(SM.hasContentCache(FE));
  // The same file entered twice has two IDs, as happens when a header is included repeatedly. The
  // reverse lookup gives the first of them.
  EXPECT_EQ(First, SM.translateFile(FE));
  EXPECT_EQ(FE, SM.getFileEntryOf(Second));
  EXPECT_EQ(nullptr, SM.getFileEntryOf(FileID::get(1))) << "memory buffer";
  EXPECT_EQ(nullptr, SM.getFileEntryOf(FileID()));
}

TEST_F(SourceManagerTest, UnusableInputsGiveInvalidIDs) {
  // The casts pick an overload, since a bare null pointer could match more than one version of
  // createFileID.
  EXPECT_EQ(FileID(), SM.createFileID(static_cast<const FileEntry *>(nullptr),
                                      SourceLocation(), SrcMgr::C_User));
  EXPECT_EQ(FileID(), SM.createFileID(std::unique_ptr<ovra::MemoryBuffer>()));
  EXPECT_EQ(FileID(),
            SM.createFileID(static_cast<const SrcMgr::ContentCache *>(nullptr),
                            SourceLocation(), SrcMgr::C_User));
  EXPECT_EQ(FileID(),
            SM.createFileID(FM.getFile(""), SourceLocation(), SrcMgr::C_User));
  EXPECT_EQ(nullptr, SM.getOrCreateContentCache(nullptr));
  EXPECT_EQ(FileID(), SM.translateFile(nullptr));
  EXPECT_EQ(2u, SM.getNextLocalOffset()) << "nothing was registered";
}

TEST_F(SourceManagerTest, LoadedEntriesAreReadOnDemand) {
  // Two loaded slots: ID -2 (the higher offsets) reads fine, ID -3 cannot
  // be read. Nothing in the system loads entries; this guards the paths.
  struct Source : ExternalSLocEntrySource {
    SourceManager *SM = nullptr;
    const SrcMgr::ContentCache *Cache = nullptr;
    unsigned Offset = 0;
    std::vector<int> Reads;
    // Called back by the manager when it needs a slot it has not yet filled. On success it fills
    // that slot by calling createFileID with the explicit ID and offset, then returns false;
    // returning true reports failure.
    bool ReadSLocEntry(int ID) override {
      Reads.push_back(ID);
      if (ID != -2)
        return true;
      SM->createFileID(Cache, SourceLocation(), SrcMgr::C_User, ID, Offset);
      return false;
    }
  } Ext;
  Ext.SM = &SM;
  Ext.Cache = SM.createMemBufferContentCache(buffer("loaded", "ext"));
  SM.setExternalSLocEntrySource(&Ext);
  // Loaded entries grow downwards from offset 2^31, and their IDs from -2. Two slots over 20
  // offsets therefore give a lowest ID of -3 and a lowest offset of 2^31 - 20.
  std::pair<int, unsigned> Alloc = SM.AllocateLoadedSLocEntries(2, 20);
  EXPECT_EQ(-3, Alloc.first);
  EXPECT_EQ((1u << 31) - 20, Alloc.second);
  // Splits the block in two: ID -3 owns its first 10 offsets and ID -2 the last 10. The location
  // at block offset 12 is thus position 2 in ID -2.
  Ext.Offset = Alloc.second + 10;

  SourceLocation L = SourceLocation::getFileLoc(Alloc.second + 12);
  EXPECT_TRUE(SM.isLoadedSourceLocation(L));
  EXPECT_FALSE(SM.isLocalSourceLocation(L));
  EXPECT_EQ(-2, SM.getFileID(L).getOpaqueValue());
  EXPECT_EQ(2u, SM.getDecomposedLoc(L).second);
  EXPECT_EQ(std::vector<int>{-2}, Ext.Reads) << "read once, on demand";
  bool Invalid = false;
  EXPECT_EQ("loaded", SM.getBufferData(FileID::get(-2), &Invalid));
  EXPECT_FALSE(Invalid);
  // The size comes from the space the slot spans and not from its 6-character buffer: 10 offsets
  // up to 2^31, less the spare one, make 9.
  EXPECT_EQ(9u, SM.getFileIDSize(FileID::get(-2)))
      << "up to 2^31, spare excluded";

  // The unreadable slot is filled over the fake content cache, flagged.
  Invalid = false;
  SM.getSLocEntry(FileID::get(-3), &Invalid);
  EXPECT_TRUE(Invalid);
  EXPECT_EQ("<<<INVALID BUFFER>>", SM.getBuffer(FileID::get(-3))->getBuffer());
  // The allocation covered just -3 and -2, so -7 lies outside it.
  EXPECT_TRUE(SM.getSLocEntry(FileID::get(-7), &Invalid).isExpansion())
      << "an unallocated loaded ID gives the sentinel";
  // Offsets between the local and loaded spaces belong to nothing.
  EXPECT_TRUE(SM.getFileID(SourceLocation::getFileLoc(1000)).isInvalid());
}

//===----------------------------------------------------------------------===//
// Buffers, placeholders and loading
//===----------------------------------------------------------------------===//

TEST_F(SourceManagerTest, InvalidFlagAndPlaceholders) {
  FileID F = addBuffer("hello", "name.c");
  SourceLocation L = SM.getStartLocOfFile(F).getLocWithOffset(1);
  // The flag is set to the opposite of the expected result before a call. A function that forgot
  // to write it on success would then fail the test.
  bool Invalid = true;
  EXPECT_EQ("hello", SM.getBufferData(F, &Invalid));
  EXPECT_FALSE(Invalid) << "written on success too";
  Invalid = true;
  EXPECT_EQ('e', *SM.getCharacterData(L, &Invalid));
  EXPECT_FALSE(Invalid);
  Invalid = true;
  EXPECT_EQ("name.c", SM.getBufferName(L, &Invalid));
  EXPECT_FALSE(Invalid);

  // The placeholders differ in wording from one query to another, and callers may see them, so the
  // tests fix the exact text.
  EXPECT_EQ("<<<<<INVALID SOURCE LOCATION>>>>>",
            SM.getBufferData(FileID(), &Invalid));
  EXPECT_TRUE(Invalid);
  Invalid = false;
  EXPECT_STREQ("<<<<INVALID BUFFER>>>>",
               SM.getCharacterData(SourceLocation(), &Invalid));
  EXPECT_TRUE(Invalid);
  Invalid = false;
  EXPECT_EQ("<invalid loc>", SM.getBufferName(SourceLocation(), &Invalid));
  EXPECT_TRUE(Invalid);
  // The flag is optional.
  EXPECT_EQ("hello", SM.getBufferData(F));
  // The placeholder itself is returned, not an empty string: 5 brackets, 23 characters of text and
  // 5 brackets make 33.
  EXPECT_EQ(33u, SM.getBufferData(FileID::get(-1)).size());
}

TEST_F(SourceManagerTest, MemoryBufferWithoutTerminatorIsCopied) {
  std::string Text = "int x;MORE";
  // The slice is followed by 'M' in Text, not by a NUL. Pointing into Text would make the end
  // check below read that 'M', so the manager needs a terminated copy.
  FileID F = SM.createFileID(ovra::MemoryBuffer::getMemBuffer(
      ovra::StringRef(Text).substr(0, 6), "slice", false));
  const ovra::MemoryBuffer *B = SM.getBuffer(F);
  EXPECT_EQ("int x;", B->getBuffer());
  EXPECT_EQ('\0', *B->getBufferEnd()) << "the lexer stops at this NUL";
  EXPECT_EQ("slice", B->getBufferIdentifier());
}

TEST_F(SourceManagerTest, ByteOrderMarks) {
  // The UTF-32 (LE) mark begins with the same two bytes as the UTF-16 (LE) one, so the longer mark
  // has to be recognised first or that row would report UTF-16. Rows with embedded NULs pass an
  // explicit length, because a plain literal would end at the first NUL. The UTF-16 literals are
  // split because 'A' is a hex digit and would otherwise be read as part of the escape.
  struct {
    std::string Bytes;
    const char *Encoding; // null: accepted
  } Cases[] = {
      {std::string("\xFF\xFE\x00\x00x", 5), "UTF-32 (LE)"},
      {std::string("\x00\x00\xFE\xFFx", 5), "UTF-32 (BE)"},
      {"\xFF\xFE"
       "A",
       "UTF-16 (LE)"},
      {"\xFE\xFF"
       "A",
       "UTF-16 (BE)"},
      {"+/v8", "UTF-7"},
      {"\x84\x31\x95\x33", "GB-18030"},
      {"\xEF\xBB\xBFint", nullptr},
      {"plain", nullptr},
  };
  int N = 0;
  for (const auto &C : Cases) {
    // A new name per row gives a new file and content cache, so no row reuses the result of an
    // earlier load.
    std::string Name = "/bom" + std::to_string(N++);
    Consumer.Records.clear();
    Diags.Reset(); // each mark is a fatal error, which silences what follows
    FileID F = addFile(Name, C.Bytes);
    ASSERT_TRUE(F.isValid());
    bool Invalid = false;
    const ovra::MemoryBuffer *B = SM.getBuffer(F, &Invalid);
    EXPECT_EQ(C.Bytes, B->getBuffer().str()) << "the buffer is kept";
    EXPECT_EQ(C.Encoding != nullptr, Invalid) << Name;
    if (!C.Encoding) {
      EXPECT_TRUE(Consumer.Records.empty());
      continue;
    }
    ASSERT_EQ(1u, Consumer.Records.size()) << Name;
    EXPECT_EQ(unsigned(diag::err_unsupported_bom), Consumer.Records[0].ID);
    EXPECT_EQ(std::string(C.Encoding) + " byte order mark detected in '" +
                  Name + "', but encoding is not supported",
              Consumer.Records[0].Message);
    // The two accessors differ after a rejected mark: getBuffer still hands out the real bytes
    // with the flag set, while getBufferData replaces them with the placeholder.
    EXPECT_EQ("<<<<<INVALID SOURCE LOCATION>>>>>", SM.getBufferData(F));
    EXPECT_EQ(1u, SM.getLineNumber(F, 1, &Invalid));
    EXPECT_TRUE(Invalid);
  }
}

TEST_F(SourceManagerTest, UnreadableFileGetsFillerOfItsSize) {
  ASSERT_TRUE(MemFS->addFile("/gone.c", 0, buffer(std::string(100, 'q'))));
  // Affects opening alone. The lookup still succeeds and supplies the size of 100, which is why
  // the file gets a valid FileID and the failure shows up only when the content is loaded.
  FS->FailOpen.insert("/gone.c");
  FileID F =
      SM.createFileID(FM.getFile("/gone.c"), SourceLocation(), SrcMgr::C_User);
  bool Invalid = false;
  const ovra::MemoryBuffer *B = SM.getBuffer(F, &Invalid);
  EXPECT_TRUE(Invalid);
  ASSERT_EQ(100u, B->getBufferSize());
  // One period is 26 characters with its newline. Four make 104, cut to 100, so the filler ends
  // partway through the fourth copy. Matching the expected size keeps offsets already handed out
  // for this file inside the buffer.
  std::string Period = "<<<MISSING SOURCE FILE>>>\n";
  EXPECT_EQ((Period + Period + Period + Period).substr(0, 100),
            B->getBuffer().str());
  EXPECT_EQ("<invalid>", B->getBufferIdentifier());
  EXPECT_EQ("<<<<<INVALID SOURCE LOCATION>>>>>", SM.getBufferData(F, &Invalid));
  EXPECT_TRUE(Invalid);

  ASSERT_EQ(1u, Consumer.Records.size());
  EXPECT_EQ(unsigned(diag::err_cannot_open_file), Consumer.Records[0].ID);
  EXPECT_EQ("cannot open file '/gone.c': " +
                std::error_code(EACCES, std::generic_category()).message(),
            Consumer.Records[0].Message);
  EXPECT_EQ(DiagnosticIDs::LevelFatal, Consumer.Records[0].Level);

  // The failed load is remembered. The second call flags the failure again without reopening the
  // file.
  unsigned Opens = FS->OpenCalls;
  SM.getBuffer(F, &Invalid);
  EXPECT_TRUE(Invalid);
  EXPECT_EQ(Opens, FS->OpenCalls) << "read at most once";
}

// A size is checked against the location space in full: 4 GiB and 4 bytes
// must not pass as 4 bytes.
TEST_F(SourceManagerTest, FileTooLargeForTheLocationSpaceIsRefused) {
  ASSERT_TRUE(MemFS->addFile("/huge.c", 0, buffer("0123")));
  // Cut to 32 bits, this size would be 4, the true length of the text, so a later size comparison
  // could not catch the mistake either.
  FS->FakeSizes.push_back({"/huge.c", (uint64_t(1) << 32) + 4});
  EXPECT_TRUE(
      SM.createFileID(FM.getFile("/huge.c"), SourceLocation(), SrcMgr::C_User)
          .isInvalid());
}

TEST_F(SourceManagerTest, FileChangedSinceLookupIsFlaggedButKept) {
  ASSERT_TRUE(MemFS->addFile("/grew.c", 0, buffer("0123456789")));
  // FM sees 4 bytes at lookup while opening yields 10, which imitates a file that grew in between.
  // The ID's range is fixed from the lookup size, so it keeps 4 even after the longer buffer is
  // loaded.
  FS->FakeSizes.push_back({"/grew.c", 4});
  FileID F =
      SM.createFileID(FM.getFile("/grew.c"), SourceLocation(), SrcMgr::C_User);
  EXPECT_EQ(4u, SM.getFileIDSize(F)) << "the size seen at lookup";
  bool Invalid = false;
  const ovra::MemoryBuffer *B = SM.getBuffer(F, &Invalid);
  EXPECT_TRUE(Invalid);
  EXPECT_EQ("0123456789", B->getBuffer());
  ASSERT_EQ(1u, Consumer.Records.size());
  EXPECT_EQ("file '/grew.c' modified since it was first processed",
            Consumer.Records[0].Message);
}

TEST_F(SourceManagerTest, LoadFailureDuringAnotherDiagnosticIsDelayed) {
  ASSERT_TRUE(MemFS->addFile("/late.c", 0, buffer("abc")));
  FS->FailOpen.insert("/late.c");
  FileID F =
      SM.createFileID(FM.getFile("/late.c"), SourceLocation(), SrcMgr::C_User);
  {
    // The builder emits its diagnostic when it is destroyed at the end of this block. The load
    // fails while it is still open, so the flag is set at once, but the error waits and is
    // recorded second.
    DiagnosticBuilder DB = Diags.Report(diag::backslash_newline_space);
    bool Invalid = false;
    SM.getBuffer(F, &Invalid);
    EXPECT_TRUE(Invalid);
    EXPECT_TRUE(Consumer.Records.empty())
        << "nothing disturbs the one in flight";
  }
  ASSERT_EQ(2u, Consumer.Records.size());
  EXPECT_EQ(unsigned(diag::backslash_newline_space), Consumer.Records[0].ID);
  EXPECT_EQ(unsigned(diag::err_cannot_open_file), Consumer.Records[1].ID);
  EXPECT_EQ("/late.c", Consumer.Records[1].TextArgs.at(0));
}

//===----------------------------------------------------------------------===//
// Lines and columns
//===----------------------------------------------------------------------===//

TEST_F(SourceManagerTest, LineStartTables) {
  // Text that ends in a line break has one more, empty line, whose start equals the text's size:
  // "ab\ncd\n" gives 0, 3 and 6. Two different break characters in a row count as one break in
  // either order, so in the mixed row the LF CR at 6 and 7 leads to a single start at 8.
  struct {
    const char *Name;
    std::string Text;
    std::vector<unsigned> Starts;
  } Cases[] = {
      {"empty", "", {0}},
      {"LF, final newline", "ab\ncd\n", {0, 3, 6}},
      {"LF, no final newline", "ab\ncd", {0, 3}},
      {"CRLF", "ab\r\ncd\r\n", {0, 4, 8}},
      {"CR", "ab\rcd\r", {0, 3, 6}},
      {"mixed", "a\nb\r\nc\n\rd\re", {0, 2, 5, 8, 10}},
      {"LF LF is two breaks", "a\n\nb", {0, 2, 3}},
      {"CR CR is two breaks", "a\r\rb", {0, 2, 3}},
      {"NUL inside is ordinary", std::string("a\0b\nc", 5), {0, 4}},
  };
  for (const auto &C : Cases)
    EXPECT_EQ(C.Starts, lineStarts(addBuffer(C.Text))) << C.Name;
}

TEST_F(SourceManagerTest, LineNumbersMatchABruteForceCount) {
  std::mt19937 Rng(7);
  std::string Text;
  // Half of the picks are break characters, so lines are short and CR LF, LF CR and doubled breaks
  // occur often.
  for (int I = 0; I != 3000; ++I)
    Text += "abc\n\n\r"[Rng() % 6];
  FileID F = addBuffer(Text);
  FileID Other = addBuffer("x\ny\nz\n");

  // The line of a position is the number of line starts at or before it.
  std::vector<unsigned> Starts{0};
  for (size_t I = 0; I < Text.size();) {
    char C = Text[I];
    if (C != '\n' && C != '\r') {
      ++I;
      continue;
    }
    size_t J = I + 1;
    // Swallows the second character of a break when it differs from the first. Equal characters
    // are left for the next round, where they count as a break of their own.
    if (J < Text.size() && (Text[J] == '\n' || Text[J] == '\r') && Text[J] != C)
      ++J;
    Starts.push_back(static_cast<unsigned>(J));
    I = J;
  }
  auto Expected = [&](unsigned Pos) {
    return static_cast<unsigned>(
        std::upper_bound(Starts.begin(), Starts.end(), Pos) - Starts.begin());
  };

  // Walks that hit every branch of the cached search: small steps, jumps
  // past the +5/+10/+20 probes, steps back, and queries of another file.
  unsigned Pos = 0;
  for (int I = 0; I != 4000; ++I) {
    switch (Rng() % 5) {
    case 0:
      Pos = Rng() % (Text.size() + 1);
      break;
    case 1:
      Pos = std::min<unsigned>(Text.size(), Pos + Rng() % 8);
      break;
    case 2:
      Pos = std::min<unsigned>(Text.size(), Pos + 20 + Rng() % 120);
      break;
    case 3:
      // The guard keeps the unsigned subtraction from wrapping below zero.
      Pos = Pos > 6 ? Pos - Rng() % 6 : 0;
      break;
    default:
      // Pos stays where it was, but the cache now describes another file. The query of F below
      // must not be answered from it.
      SM.getLineNumber(Other, Rng() % 6);
      break;
    }
    ASSERT_EQ(Expected(Pos), SM.getLineNumber(F, Pos)) << "position " << Pos;
  }
}

TEST_F(SourceManagerTest, ColumnsAndTheCachedTwoByteBreak) {
  FileID F = addBuffer("ab\ncd");
  EXPECT_EQ(2u, SM.getLineNumber(F, 4));
  EXPECT_EQ(2u, SM.getColumnNumber(F, 4));
  EXPECT_EQ(1u, SM.getLineNumber(F, 2));
  EXPECT_EQ(3u, SM.getColumnNumber(F, 2)) << "the line feed ends line 1";

  bool Invalid = true;
  // Position 5 is one past the last character and still valid, matching the spare offset. Position
  // 6 gives column 1 with the flag set.
  EXPECT_EQ(3u, SM.getColumnNumber(F, 5, &Invalid)) << "the size is allowed";
  EXPECT_FALSE(Invalid);
  EXPECT_EQ(1u, SM.getColumnNumber(F, 6, &Invalid));
  EXPECT_TRUE(Invalid);

  // At the LF of a CR LF pair the answer depends on the cached line.
  FileID G = addBuffer("ab\r\n");
  EXPECT_EQ(1u, SM.getColumnNumber(G, 3));
  EXPECT_EQ(1u, SM.getLineNumber(G, 3));
  EXPECT_EQ(3u, SM.getColumnNumber(G, 3));

  SourceLocation L = SM.getStartLocOfFile(F).getLocWithOffset(4);
  EXPECT_EQ(2u, SM.getSpellingLineNumber(L));
  EXPECT_EQ(2u, SM.getSpellingColumnNumber(L));
  // Queries by location give 0 for an invalid location, whereas the query by FileID just below
  // gives 1. In both cases the flag is the dependable sign of failure.
  EXPECT_EQ(0u, SM.getSpellingLineNumber(SourceLocation(), &Invalid));
  EXPECT_TRUE(Invalid);
  EXPECT_EQ(1u, SM.getLineNumber(FileID(), 0, &Invalid));
  EXPECT_TRUE(Invalid);
}

TEST_F(SourceManagerTest, SpellingAndExpansionLinesAndColumns) {
  // Spelled at line 2 column 2, expanded at line 3 column 3.
  FileID F = addBuffer("ab\ncd\nefg");
  SourceLocation Start = SM.getStartLocOfFile(F);
  SourceLocation M = SM.createExpansionLoc(Start.getLocWithOffset(4),
                                           Start.getLocWithOffset(8),
                                           Start.getLocWithOffset(8), 1);

  using Query = unsigned (SourceManager::*)(SourceLocation, bool *) const;
  // The four queries share one signature, so a table of member pointers runs them through the same
  // checks: a macro location, a file location, and an invalid location with and without the flag.
  struct {
    const char *Name;
    Query Q;
    unsigned AtMacro, AtFile;
  } Cases[] = {
      {"spelling line", &SourceManager::getSpellingLineNumber, 2, 3},
      {"spelling column", &SourceManager::getSpellingColumnNumber, 2, 3},
      {"expansion line", &SourceManager::getExpansionLineNumber, 3, 3},
      {"expansion column", &SourceManager::getExpansionColumnNumber, 3, 3},
  };
  for (const auto &C : Cases) {
    bool Invalid = true;
    EXPECT_EQ(C.AtMacro, (SM.*C.Q)(M, &Invalid)) << C.Name;
    EXPECT_FALSE(Invalid) << C.Name;
    Invalid = true;
    EXPECT_EQ(C.AtFile, (SM.*C.Q)(Start.getLocWithOffset(8), &Invalid))
        << C.Name;
    EXPECT_FALSE(Invalid) << C.Name;
    EXPECT_EQ(0u, (SM.*C.Q)(SourceLocation(), &Invalid)) << C.Name;
    EXPECT_TRUE(Invalid) << C.Name;
    EXPECT_EQ(0u, (SM.*C.Q)(SourceLocation(), nullptr)) << C.Name;
  }
}

TEST_F(SourceManagerTest, TranslateLineCol) {
  struct {
    const char *Text;
    unsigned Line, Col;
    int Offset; // -1: invalid location
  } Cases[] = {
      {"", 1, 1, 0},           {"", 2, 1, 0},
      {"a\nb", 2, 1, 2},       {"a\nb", 3, 1, 2} /*past the last line*/,
      {"a\nb\n", 3, 1, 4},     {"a\nb\n", 4, 1, 3},
      {"abc\ndef", 1, 100, 3}, {"abc\ndef", 2, 100, 6},
      {"abc\ndef", 2, 2, 5},   {"a\r\nb", 2, 1, 3},
      {"a\rb", 2, 1, 2},       {"a\rb", 1, 5, 1},
  };
  for (const auto &C : Cases) {
    FileID F = addBuffer(C.Text);
    SourceLocation L = SM.translateLineCol(F, C.Line, C.Col);
    ASSERT_TRUE(L.isValid());
    EXPECT_EQ(unsigned(C.Offset), SM.getDecomposedLoc(L).second)
        << "'" << C.Text << "' " << C.Line << ":" << C.Col;
  }
  EXPECT_TRUE(SM.translateLineCol(FileID(), 1, 1).isInvalid());
  // Offset 2 is the start of the first buffer created in the loop. An expansion entry has no
  // lines, so translating within it gives an invalid location.
  SourceLocation M = SM.createExpansionLoc(SourceLocation::getFileLoc(2),
                                           SourceLocation::getFileLoc(2),
                                           SourceLocation::getFileLoc(2), 1);
  EXPECT_TRUE(SM.translateLineCol(SM.getFileID(M), 1, 1).isInvalid());
  // Lines and columns count from 1; 0 must not index before the table.
  FileID F = addBuffer("xy\nz");
  EXPECT_EQ(0u, SM.getDecomposedLoc(SM.translateLineCol(F, 0, 0)).second);
}

//===----------------------------------------------------------------------===//
// Ordering, line notes, presumed positions
//===----------------------------------------------------------------------===//

TEST_F(SourceManagerTest, OrderingWithinAndAcrossFiles) {
  FileID Main = addFile("/main.c", "0123456789");
  SourceLocation MainStart = SM.getStartLocOfFile(Main);
  // inc.h is entered at offset 5 of main.c.
  FileID Inc =
      addFile("/inc.h", "abc", SrcMgr::C_User, MainStart.getLocWithOffset(5));
  SourceLocation IncStart = SM.getStartLocOfFile(Inc);

  EXPECT_TRUE(
      SM.isBeforeInTranslationUnit(MainStart, MainStart.getLocWithOffset(1)));
  EXPECT_FALSE(SM.isBeforeInTranslationUnit(MainStart, MainStart));
  EXPECT_TRUE(
      SM.isBeforeInTranslationUnit(MainStart.getLocWithOffset(4), IncStart));
  EXPECT_FALSE(
      SM.isBeforeInTranslationUnit(MainStart.getLocWithOffset(6), IncStart));
  // A location in the included file is compared by its include point, so position 2 of inc.h comes
  // before position 6 of main.c, just as offset 5 does.
  EXPECT_TRUE(SM.isBeforeInTranslationUnit(IncStart.getLocWithOffset(2),
                                           MainStart.getLocWithOffset(6)));
  // The include point itself comes before what it includes (created first).
  EXPECT_FALSE(
      SM.isBeforeInTranslationUnit(IncStart, MainStart.getLocWithOffset(5)));
  EXPECT_TRUE(
      SM.isBeforeInTranslationUnit(MainStart.getLocWithOffset(5), IncStart));
  // Asked again: answered from the cache, the same way.
  EXPECT_TRUE(
      SM.isBeforeInTranslationUnit(MainStart.getLocWithOffset(4), IncStart));
  // An invalid location sorts before a valid one, which keeps the order defined for both argument
  // orders.
  EXPECT_TRUE(SM.isBeforeInTranslationUnit(SourceLocation(), MainStart));
  EXPECT_FALSE(SM.isBeforeInTranslationUnit(MainStart, SourceLocation()));

  auto Up = SM.getDecomposedIncludedLoc(Inc);
  EXPECT_EQ(Main, Up.first);
  EXPECT_EQ(5u, Up.second);
  EXPECT_TRUE(SM.isInMainFile(MainStart));
  EXPECT_FALSE(SM.isInMainFile(IncStart));
}

TEST_F(SourceManagerTest, OrderingStaysRightPastTheCacheCap) {
  FileID Main = addBuffer(std::string(400, 'm'));
  SourceLocation MainStart = SM.getStartLocOfFile(Main);
  std::vector<SourceLocation> Starts;
  for (int I = 0; I != 30; ++I) {
    auto Cache = SM.createMemBufferContentCache(buffer("h"));
    FileID F = SM.createFileID(Cache, MainStart.getLocWithOffset(I * 10),
                               SrcMgr::C_User);
    Starts.push_back(SM.getStartLocOfFile(F));
  }
  // 30 x 30 ordered pairs is more than the 300 cached ones.
  for (int Round = 0; Round != 2; ++Round)
    for (int I = 0; I != 30; ++I)
      for (int J = 0; J != 30; ++J)
        ASSERT_EQ(I < J, SM.isBeforeInTranslationUnit(Starts[I], Starts[J]))
            << I << " " << J;
}

TEST_F(SourceManagerTest, PresumedPositionsAndLineNotes) {
  FileID F = addFile("/notes.c", "l1\nl2\nl3\nl4\nl5\nl6\nl7\nl8\nl9\nl10\n");
  SourceLocation Start = SM.getStartLocOfFile(F);
  PresumedPosition P = SM.getPresumedLoc(Start.getLocWithOffset(7));
  ASSERT_TRUE(P.isValid());
  EXPECT_STREQ("/notes.c", P.getFilename());
  EXPECT_EQ(3u, P.getLine());
  EXPECT_EQ(2u, P.getColumn());
  EXPECT_TRUE(SM.getPresumedLoc(SourceLocation()).isInvalid());

  // A note at offset 8 (line 3) renumbers the line after it as 100.
  SM.AddLineNote(Start.getLocWithOffset(8), 100, -1, false, false,
                 SrcMgr::C_User);
  P = SM.getPresumedLoc(Start.getLocWithOffset(18)); // line 7, three below
  EXPECT_EQ(103u, P.getLine()) << "100 + (7 - 3 - 1)";
  EXPECT_STREQ("/notes.c", P.getFilename());
  // Passing false ignores line notes and gives the physical line.
  EXPECT_EQ(7u, SM.getPresumedLoc(Start.getLocWithOffset(18), false).getLine());

  // Entering a virtual file renames and sets an include point.
  unsigned Name = SM.getLineTableFilenameID("virtual.h");
  EXPECT_EQ(Name, SM.getLineTableFilenameID("virtual.h"));
  SM.AddLineNote(Start.getLocWithOffset(21), 1, static_cast<int>(Name), true,
                 false, SrcMgr::C_System);
  P = SM.getPresumedLoc(Start.getLocWithOffset(24));
  EXPECT_STREQ("virtual.h", P.getFilename());
  EXPECT_EQ(1u, P.getLine());
  EXPECT_EQ(Start.getLocWithOffset(20), P.getIncludeLoc());
  EXPECT_EQ(SrcMgr::C_System,
            SM.getFileCharacteristic(Start.getLocWithOffset(24)));
  EXPECT_EQ(SrcMgr::C_User,
            SM.getFileCharacteristic(Start.getLocWithOffset(9)));
  // A non-zero include offset from a line note is enough to take a location out of the main file,
  // although its FileID is unchanged.
  EXPECT_FALSE(SM.isInMainFile(Start.getLocWithOffset(24)));

  // Leaving it restores the include offset in effect before.
  SM.AddLineNote(Start.getLocWithOffset(27), 12, -1, false, true,
                 SrcMgr::C_User);
  const LineEntry *E = SM.getLineTable().FindNearestLineEntry(F, 27);
  ASSERT_NE(nullptr, E);
  EXPECT_EQ(0u, E->IncludeOffset);
  EXPECT_EQ(static_cast<int>(Name), E->FilenameID) << "-1 keeps the name";
  EXPECT_TRUE(SM.isInMainFile(Start.getLocWithOffset(28)));
  // The earliest note is at offset 8, so no note applies to offset 7.
  EXPECT_EQ(nullptr, SM.getLineTable().FindNearestLineEntry(F, 7));
}

TEST_F(SourceManagerTest, AtEndOfImmediateMacroExpansion) {
  FileID F = addBuffer("abcdefgh");
  SourceLocation S = SM.getStartLocOfFile(F);
  // The token is 4 characters long, so M + 4 is its end, while M + 1 is inside it. The expansion
  // range runs from position 1 to position 3, and the end reported is the second of these.
  SourceLocation M =
      SM.createExpansionLoc(S, S.getLocWithOffset(1), S.getLocWithOffset(3), 4);
  SourceLocation End;
  EXPECT_FALSE(
      SM.isAtEndOfImmediateMacroExpansion(M.getLocWithOffset(1), &End));
  EXPECT_TRUE(SM.isAtEndOfImmediateMacroExpansion(M.getLocWithOffset(4), &End));
  EXPECT_EQ(S.getLocWithOffset(3), End);

  // Two argument expansions of the same argument: the first is not the end.
  SourceLocation A1 = SM.createMacroArgExpansionLoc(S, M, 1);
  SourceLocation A2 =
      SM.createMacroArgExpansionLoc(S.getLocWithOffset(1), M, 1);
  EXPECT_FALSE(SM.isAtEndOfImmediateMacroExpansion(A1.getLocWithOffset(1)));
  EXPECT_TRUE(
      SM.isAtEndOfImmediateMacroExpansion(A2.getLocWithOffset(1), &End));
  EXPECT_EQ(M, End);
}

} // namespace
