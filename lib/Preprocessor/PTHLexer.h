//===- PTHLexer.h - Replaying pretokenized headers -------------*- C++ -*-===//
//
// A pretokenized header is a block of memory holding the token records of
// one or more files, a per-file lookup table and one jump table of
// conditional directives per file. PTHManager owns the data and makes a
// PTHLexer for a file it holds; the lexer replays the records (12 bytes
// each) and skips excluded groups through the jump table.
//
// The data comes from outside, so PTHManager::create checks every offset,
// table and record before a manager exists; a lexer then decodes without
// further checks. A table that does not hold is an error, never a read
// out of range.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_PREPROCESSOR_PTHLEXER_H
#define TRESK_PREPROCESSOR_PTHLEXER_H

#include "Basic/SourceLocation.h"
#include "Foundation/Allocator.h"
#include "Foundation/DenseMap.h"
#include "Foundation/StringRef.h"
#include "Lexer/PreprocessorLexer.h"
#include "Lexer/Token.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ovra {
class MemoryBuffer;
}

namespace tresk {

class IdentifierInfo;
class PTHManager;
class Preprocessor;

class PTHLexer : public PreprocessorLexer {
  friend class PTHManager;

  SourceLocation fileStartLoc;
  const unsigned char *tokenData;
  const unsigned char *cursor;
  const unsigned char *lastHashRecord = nullptr;
  const unsigned char *conditionalTable;
  const unsigned char *conditionalCursor;
  /// One past the last conditional entry (null with no table).
  const unsigned char *conditionalEnd;
  /// The end-of-file record, where every forward scan stops.
  const unsigned char *eofRecord;
  PTHManager *manager;
  Token eofToken;

  void anchor() override;

  PTHLexer(Preprocessor &PP, FileID FID, const unsigned char *Tokens,
           const unsigned char *Eof, const unsigned char *Conditionals,
           uint32_t ConditionalCount, PTHManager &Manager);

  /// The record of conditional entry E.
  const unsigned char *entryRecord(const unsigned char *E) const;
  const unsigned char *entryAt(uint32_t Index) const;
  Preprocessor &getPP() const;

public:
  enum : unsigned { RecordSize = 12, ConditionalEntrySize = 8 };

  ~PTHLexer() override = default;

  /// False when the record started a directive the preprocessor has
  /// handled (read again); otherwise the result of the identifier or
  /// end-of-file handling, true for plain tokens.
  bool Lex(Token &Tok);
  bool LexEndOfFile(Token &Result);
  void getEOF(Token &Tok) const { Tok = eofToken; }
  void DiscardToEndOfLine();
  /// Jumps to the next #elif, #else or #endif of the group the last
  /// directive opened or continued; true when it stopped after an #endif
  /// (whose line is consumed).
  bool SkipBlock();
  /// Ends the file where it stands: the cursor moves to the end-of-file
  /// record, which Result receives as the end of the directive being
  /// handled. The next Lex reads the record again and leaves the file.
  void cutOffLexing(Token &Result);
  SourceLocation getSourceLocation() override;
  void IndirectLex(Token &Result) override { Lex(Result); }

  /// The kind of the next record before identifier resolution: eof means
  /// unknown, l_paren yes, anything else no.
  tok::TokenKind peekKind() const {
    return static_cast<tok::TokenKind>(cursor[0]);
  }
};

class PTHManager {
  friend class PTHLexer;

public:
  /// Where the loader found the parts of the data; every field is an
  /// offset from the start of the data.
  struct Layout {
    /// The per-file table: bucket count (a power of two), the bucket array
    /// (Bucket count u32 offsets, 0 for an empty bucket) and the base the
    /// bucket offsets are relative to.
    uint32_t bucketCount = 0;
    uint32_t bucketArrayOffset = 0;
    uint32_t tableBaseOffset = 0;
    /// identifierCount u32 offsets of NUL-terminated spellings, each
    /// preceded by its length plus one (u16, low byte first).
    uint32_t identifierOffsetsOffset = 0;
    uint32_t identifierCount = 0;
    /// Literal payloads are offsets from here.
    uint32_t spellingBaseOffset = 0;
  };

  /// A manager over Data, or null with Error set when any table, offset,
  /// record or identifier of it is out of bounds or malformed.
  static std::unique_ptr<PTHManager>
  create(std::unique_ptr<ovra::MemoryBuffer> Data, const Layout &L,
         Preprocessor &PP, std::string &Error);
  ~PTHManager();

  /// A lexer over FID's stored tokens, or null when the file has none.
  std::unique_ptr<PTHLexer> CreateLexer(FileID FID);
  IdentifierInfo *LazilyCreateIdentifierInfo(uint32_t Index);
  /// The hash the per-file table is keyed by.
  static uint32_t hashFileName(ovra::StringRef Name);

private:
  struct FileRecord {
    uint32_t tokenOffset;
    uint32_t conditionalOffset;
    /// Offset of the file's end-of-file record.
    uint32_t eofOffset;
    /// The largest offset + length of its tokens: the file must be at
    /// least this long.
    uint32_t extent;
  };

  PTHManager(std::unique_ptr<ovra::MemoryBuffer> Data, const Layout &L,
             Preprocessor &PP);
  bool validate(std::string &Error);
  /// Claimed marks the data offsets already checked as some file's
  /// records: files may not overlap, so each record is checked once.
  bool validateFile(uint32_t TokenOffset, uint32_t ConditionalOffset,
                    std::vector<bool> &Claimed, std::string &Error);
  const unsigned char *data() const;
  size_t size() const;
  uint32_t read32(size_t Offset) const;
  uint16_t read16(size_t Offset) const;

  std::unique_ptr<ovra::MemoryBuffer> fileBuffer;
  ovra::BumpPtrAllocator arena;
  std::vector<IdentifierInfo *> identifiersById;
  Layout fileTable;
  /// Checked files by their token offset.
  ovra::DenseMap<uint32_t, FileRecord> files;
  Preprocessor *preprocessor;
  const unsigned char *spellingBase = nullptr;
};

} // namespace tresk

#endif // TRESK_PREPROCESSOR_PTHLEXER_H
