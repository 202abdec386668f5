//===- PTHLexer.cpp - Replaying pretokenized headers ----------------------===//
//
// create() walks the whole data once: the per-file table, every file's
// records up to its end-of-file record, the literal payloads, the
// identifier spellings and each conditional jump table against the
// directives it stands for. Afterwards the lexer decodes records without
// checks; the few runtime guards that remain stop at the end-of-file
// record.
//
//===----------------------------------------------------------------------===//

#include "Preprocessor/PTHLexer.h"

#include "Basic/DiagnosticIDs.h"
#include "Basic/FileManager.h"
#include "Basic/IdentifierTable.h"
#include "Preprocessor/Preprocessor.h"
#include "System/MemoryBuffer.h"

#include <cstring>

using namespace tresk;

namespace {

uint32_t load32(const unsigned char *P) {
  uint32_t V;
  std::memcpy(&V, P, 4);
  return V;
}

/// A record's three words, read in the host's byte order.
struct Record {
  uint32_t w0, w1, w2;

  explicit Record(const unsigned char *P)
      : w0(load32(P)), w1(load32(P + 4)), w2(load32(P + 8)) {}
  tok::TokenKind kind() const { return tok::TokenKind(w0 & 0xff); }
  unsigned flags() const { return (w0 >> 8) & 0xff; }
  unsigned length() const { return w0 >> 16; }
};

enum DirectiveKind { DirNone, DirIf, DirElse, DirElif, DirEndif };

DirectiveKind classifyDirective(ovra::StringRef Name) {
  if (Name == "if" || Name == "ifdef" || Name == "ifndef")
    return DirIf;
  if (Name == "elif")
    return DirElif;
  if (Name == "else")
    return DirElse;
  if (Name == "endif")
    return DirEndif;
  return DirNone;
}

} // namespace

//===----------------------------------------------------------------------===//
// PTHLexer
//===----------------------------------------------------------------------===//

void PTHLexer::anchor() {}

PTHLexer::PTHLexer(Preprocessor &PP, FileID FID, const unsigned char *Tokens,
                   const unsigned char *Eof, const unsigned char *Conditionals,
                   uint32_t ConditionalCount, PTHManager &Manager)
    : PreprocessorLexer(&PP, FID), tokenData(Tokens), cursor(Tokens),
      conditionalTable(ConditionalCount ? Conditionals : nullptr),
      conditionalCursor(conditionalTable),
      conditionalEnd(conditionalTable
                         ? conditionalTable +
                               size_t(ConditionalCount) * ConditionalEntrySize
                         : nullptr),
      eofRecord(Eof), manager(&Manager) {
  fileStartLoc = PP.getSourceManager().getLocForStartOfFile(FID);
  eofToken.startToken();
  eofToken.setKind(tok::eof);
}

Preprocessor &PTHLexer::getPP() const { return *manager->preprocessor; }

const unsigned char *PTHLexer::entryAt(uint32_t Index) const {
  return conditionalTable + size_t(Index) * ConditionalEntrySize;
}

const unsigned char *PTHLexer::entryRecord(const unsigned char *E) const {
  return tokenData + load32(E);
}

bool PTHLexer::Lex(Token &Tok) {
  Record R(cursor);
  const unsigned char *At = cursor;
  cursor += RecordSize;

  Tok.startToken();
  tok::TokenKind Kind = R.kind();
  Tok.setKind(Kind);
  Tok.setFlag(static_cast<Token::FlagBits>(R.flags()));
  Tok.setLength(R.length());
  Tok.setLocation(fileStartLoc.getLocWithOffset(static_cast<int>(R.w2)));

  if (tok::isLiteral(Kind)) {
    Tok.setLiteralData(
        reinterpret_cast<const char *>(manager->spellingBase + R.w1));
  } else if (R.w1 != 0) {
    GuardTracker.ReadToken();
    IdentifierInfo *II = manager->identifiersById[R.w1 - 1];
    if (!II)
      II = manager->LazilyCreateIdentifierInfo(R.w1 - 1);
    Tok.setIdentifierInfo(II);
    Tok.setKind(II->getTokenID());
    if (II->isHandleIdentifierCase())
      return getPP().HandleIdentifier(Tok);
    return true;
  } else if (Kind == tok::hash && Tok.isAtStartOfLine() && !InDirective) {
    // Inside a directive a '#' is a plain token, whatever its flags say:
    // directives never nest.
    lastHashRecord = At;
    getPP().HandleDirective(Tok);
    return false;
  } else if (Kind == tok::eod) {
    InDirective = false;
    return true;
  } else if (Kind == tok::eof) {
    // Never read past the end-of-file record.
    cursor = At;
    eofToken = Tok;
    return LexEndOfFile(Tok);
  }
  GuardTracker.ReadToken();
  return true;
}

bool PTHLexer::LexEndOfFile(Token &Result) {
  if (InDirective) {
    InDirective = false;
    return true;
  }
  Preprocessor &PP = getPP();
  bool IsCompletionFile = fileStartLoc == PP.getCodeCompletionFileLoc();
  ConditionalGroupState Open;
  while (popConditionalLevel(Open))
    if (!IsCompletionFile)
      PP.getDiagnostics().Report(Open.IfLocation,
                                 diag::err_pp_unterminated_conditional);
  return PP.HandleEndOfFile(Result, /*IsEndOfMacro=*/false);
}

void PTHLexer::DiscardToEndOfLine() {
  InDirective = false;
  while (cursor < eofRecord && !(Record(cursor).flags() & Token::AtLineStart))
    cursor += RecordSize;
}

void PTHLexer::cutOffLexing(Token &Result) {
  cursor = eofRecord;
  // With a directive open the end-of-file record only ends the directive
  // and the cursor stays on it.
  InDirective = true;
  Lex(Result);
}

SourceLocation PTHLexer::getSourceLocation() {
  return fileStartLoc.getLocWithOffset(static_cast<int>(load32(cursor + 8)));
}

bool PTHLexer::SkipBlock() {
  // The tables were checked when the manager was made; if the lexer is
  // not where a table entry says anyway, go to the end of the file rather
  // than anywhere else.
  auto GiveUp = [this] {
    cursor = eofRecord;
    conditionalCursor = conditionalEnd;
    return false;
  };
  if (!conditionalTable || !lastHashRecord)
    return GiveUp();

  const unsigned char *P;
  uint32_t Next;
  do {
    if (conditionalCursor >= conditionalEnd)
      return GiveUp();
    P = entryRecord(conditionalCursor);
    Next = load32(conditionalCursor + 4);
    conditionalCursor += ConditionalEntrySize;
    if (Next != 0 && P < lastHashRecord) {
      const unsigned char *NextEntry = entryAt(Next);
      const unsigned char *NextPos = entryRecord(NextEntry);
      if (NextPos <= lastHashRecord) {
        P = NextPos;
        Next = load32(NextEntry + 4);
        conditionalCursor = NextEntry + ConditionalEntrySize;
      }
    }
  } while (P < lastHashRecord);
  if (P != lastHashRecord || Next == 0)
    return GiveUp();

  conditionalCursor = entryAt(Next);
  const unsigned char *Q = entryRecord(conditionalCursor);
  bool IsEndif = load32(conditionalCursor + 4) == 0;
  const unsigned char *EndifLineEnd = Q + 3 * RecordSize;
  if (cursor > Q) {
    if (IsEndif)
      cursor = cursor + 2 * RecordSize <= eofRecord ? cursor + 2 * RecordSize
                                                    : eofRecord;
    else
      lastHashRecord = Q;
    return IsEndif;
  }
  lastHashRecord = Q;
  cursor = IsEndif ? EndifLineEnd : Q + RecordSize;
  return IsEndif;
}

//===----------------------------------------------------------------------===//
// PTHManager
//===----------------------------------------------------------------------===//

PTHManager::PTHManager(std::unique_ptr<ovra::MemoryBuffer> Data,
                       const Layout &L, Preprocessor &PP)
    : fileBuffer(std::move(Data)), fileTable(L), preprocessor(&PP) {}

PTHManager::~PTHManager() = default;

const unsigned char *PTHManager::data() const {
  return reinterpret_cast<const unsigned char *>(fileBuffer->getBufferStart());
}

size_t PTHManager::size() const { return fileBuffer->getBufferSize(); }

uint32_t PTHManager::read32(size_t Offset) const {
  return load32(data() + Offset);
}

uint16_t PTHManager::read16(size_t Offset) const {
  uint16_t V;
  std::memcpy(&V, data() + Offset, 2);
  return V;
}

uint32_t PTHManager::hashFileName(ovra::StringRef Name) {
  uint32_t H = 0;
  for (unsigned char C : Name)
    H = H * 33 + C;
  return H;
}

std::unique_ptr<PTHManager>
PTHManager::create(std::unique_ptr<ovra::MemoryBuffer> Data, const Layout &L,
                   Preprocessor &PP, std::string &Error) {
  if (!Data) {
    Error = "no pretokenized data";
    return nullptr;
  }
  std::unique_ptr<PTHManager> M(new PTHManager(std::move(Data), L, PP));
  if (!M->validate(Error))
    return nullptr;
  return M;
}

bool PTHManager::validate(std::string &Error) {
  const uint64_t Size = size();
  auto Fits = [Size](uint64_t Offset, uint64_t Length) {
    return Offset <= Size && Length <= Size - Offset;
  };
  const Layout &L = fileTable;

  // Identifier spellings: NUL-terminated, length + 1 in the two bytes
  // before them.
  if (!Fits(L.identifierOffsetsOffset, uint64_t(L.identifierCount) * 4)) {
    Error = "identifier table out of bounds";
    return false;
  }
  // Marks the bytes already checked as a spelling, bucket, item or record:
  // nothing is shared, so each byte is looked at a bounded number of times.
  std::vector<bool> Claimed(Size);
  auto Claim = [&](uint64_t At, uint64_t Length, const char *What) {
    for (uint64_t B = At; B != At + Length; ++B) {
      if (Claimed[B]) {
        Error = What;
        return false;
      }
      Claimed[B] = true;
    }
    return true;
  };
  for (uint32_t I = 0; I != L.identifierCount; ++I) {
    uint32_t Off = read32(L.identifierOffsetsOffset + size_t(I) * 4);
    if (Off < 2 || Off > Size) {
      Error = "identifier spelling out of bounds";
      return false;
    }
    uint32_t Len = uint32_t(read16(Off - 2));
    if (Len == 0 || !Fits(Off, Len) || data()[Off + Len - 1] != 0 ||
        std::memchr(data() + Off, 0, Len - 1)) {
      Error = "malformed identifier spelling";
      return false;
    }
    if (!Claim(Off, Len, "identifier spellings overlap"))
      return false;
  }
  identifiersById.assign(L.identifierCount, nullptr);

  if (L.spellingBaseOffset > Size) {
    Error = "spelling base out of bounds";
    return false;
  }
  spellingBase = data() + L.spellingBaseOffset;

  // The per-file table.
  if (L.bucketCount == 0 || (L.bucketCount & (L.bucketCount - 1)) != 0) {
    Error = "bucket count is not a power of two";
    return false;
  }
  if (!Fits(L.bucketArrayOffset, uint64_t(L.bucketCount) * 4) ||
      L.tableBaseOffset > Size) {
    Error = "file table out of bounds";
    return false;
  }
  for (uint32_t B = 0; B != L.bucketCount; ++B) {
    uint32_t BucketOff = read32(L.bucketArrayOffset + size_t(B) * 4);
    if (BucketOff == 0)
      continue;
    uint64_t P = uint64_t(L.tableBaseOffset) + BucketOff;
    if (!Fits(P, 2)) {
      Error = "file table bucket out of bounds";
      return false;
    }
    // Each bucket and item is read once: a name has one bucket, and
    // buckets sharing items would be walked again and again.
    if (!Claim(P, 2, "file table buckets overlap"))
      return false;
    unsigned Count = read16(P);
    P += 2;
    for (unsigned I = 0; I != Count; ++I) {
      if (!Fits(P, 7)) {
        Error = "file table item out of bounds";
        return false;
      }
      unsigned KeyLen = read16(P + 4);
      unsigned DataLen = data()[P + 6];
      uint64_t Key = P + 7;
      if (!Fits(Key, uint64_t(KeyLen) + DataLen) || KeyLen < 2 ||
          data()[Key] != 1 || !std::memchr(data() + Key + 1, 0, KeyLen - 1) ||
          DataLen < 8) {
        Error = "malformed file table item";
        return false;
      }
      if (!Claim(P, 7 + uint64_t(KeyLen) + DataLen,
                 "file table buckets overlap"))
        return false;
      uint64_t Item = Key + KeyLen;
      if (!validateFile(read32(Item), read32(Item + 4), Claimed, Error))
        return false;
      P = Item + DataLen;
    }
  }
  return true;
}

bool PTHManager::validateFile(uint32_t TokenOffset, uint32_t ConditionalOffset,
                              std::vector<bool> &Claimed, std::string &Error) {
  if (files.count(TokenOffset))
    return true;
  const uint64_t Size = size();
  auto Fits = [Size](uint64_t Offset, uint64_t Length) {
    return Offset <= Size && Length <= Size - Offset;
  };
  const unsigned RS = PTHLexer::RecordSize;

  // The records, up to and including the end-of-file record, with the
  // conditional directives they hold.
  struct Directive {
    uint32_t offset; // from the file's first record
    DirectiveKind kind;
  };
  std::vector<Directive> Directives;
  uint32_t Extent = 0;
  uint64_t P = TokenOffset;
  for (;;) {
    if (!Fits(P, RS)) {
      Error = "token records run past the end of the data";
      return false;
    }
    if (Claimed[P]) {
      Error = "token records overlap other data";
      return false;
    }
    Claimed[P] = true;
    Record R(data() + P);
    tok::TokenKind K = R.kind();
    if (unsigned(K) >= unsigned(tok::NUM_TOKENS) || tok::isAnnotation(K) ||
        K == tok::raw_identifier) {
      Error = "bad token kind in a token record";
      return false;
    }
    if (tok::isLiteral(K)) {
      if (!Fits(uint64_t(fileTable.spellingBaseOffset) + R.w1, R.length())) {
        Error = "literal spelling out of bounds";
        return false;
      }
    } else if (R.w1 > fileTable.identifierCount) {
      Error = "identifier ID out of range";
      return false;
    } else if (R.w1 != 0 &&
               (K == tok::eof || K == tok::eod || K == tok::hash)) {
      // An ID makes the lexer take a record for an identifier: an
      // end-of-file record so taken would be read past.
      Error = "identifier ID on a structural record";
      return false;
    } else if (R.w1 == 0 && (K == tok::identifier || tok::isKeyword(K))) {
      Error = "identifier token without an identifier";
      return false;
    }
    uint64_t End = uint64_t(R.w2) + R.length();
    if (End > 0x7fffffffu) {
      Error = "token offset out of range";
      return false;
    }
    if (End > Extent)
      Extent = uint32_t(End);
    if (K == tok::eof)
      break;
    if (K == tok::hash && (R.flags() & Token::AtLineStart) &&
        Fits(P + RS, RS)) {
      Record Name(data() + P + RS);
      if (!tok::isLiteral(Name.kind()) && Name.w1 != 0 &&
          Name.w1 <= fileTable.identifierCount) {
        uint32_t Off =
            read32(fileTable.identifierOffsetsOffset + size_t(Name.w1 - 1) * 4);
        ovra::StringRef Spelling(reinterpret_cast<const char *>(data() + Off),
                                 read16(Off - 2) - 1u);
        DirectiveKind DK = classifyDirective(Spelling);
        if (DK != DirNone)
          Directives.push_back({uint32_t(P - TokenOffset), DK});
      }
    }
    P += RS;
  }
  uint32_t EofOffset = uint32_t(P - TokenOffset);

  // The jump table: one entry per conditional directive, in order, each
  // pointing at the next directive of its group (0 after an #endif).
  if (!Fits(ConditionalOffset, 4)) {
    Error = "conditional table out of bounds";
    return false;
  }
  uint32_t N = read32(ConditionalOffset);
  uint64_t Entries = uint64_t(ConditionalOffset) + 4;
  if (!Fits(Entries, uint64_t(N) * PTHLexer::ConditionalEntrySize) ||
      N != Directives.size()) {
    Error = "conditional table does not match the directives";
    return false;
  }
  std::vector<uint32_t> OpenTails;
  for (uint32_t I = 0; I != N; ++I) {
    uint32_t Off = read32(Entries + size_t(I) * 8);
    uint32_t Next = read32(Entries + size_t(I) * 8 + 4);
    const Directive &D = Directives[I];
    if (Off != D.offset || (Next != 0 && (Next <= I || Next >= N))) {
      Error = "malformed conditional table entry";
      return false;
    }
    if (D.kind == DirEndif) {
      // The whole line is '#', endif, end of directive.
      if (Next != 0 || uint64_t(Off) + 3 * RS > EofOffset ||
          Record(data() + TokenOffset + Off + 2 * RS).kind() != tok::eod) {
        Error = "malformed #endif in the conditional table";
        return false;
      }
    } else if (D.kind != DirIf && Next == 0) {
      Error = "conditional table entry without a successor";
      return false;
    }
    if (D.kind != DirIf && !OpenTails.empty()) {
      uint32_t Tail = OpenTails.back();
      if (read32(Entries + size_t(Tail) * 8 + 4) != I) {
        Error = "conditional table links the wrong directives";
        return false;
      }
      OpenTails.pop_back();
    }
    if (D.kind != DirEndif)
      OpenTails.push_back(I);
  }
  // A group still open at the end of the file has nothing to jump to.
  for (uint32_t Tail : OpenTails)
    if (read32(Entries + size_t(Tail) * 8 + 4) != 0) {
      Error = "conditional table links an unterminated group";
      return false;
    }
  files[TokenOffset] =
      FileRecord{TokenOffset, ConditionalOffset, EofOffset, Extent};
  return true;
}

std::unique_ptr<PTHLexer> PTHManager::CreateLexer(FileID FID) {
  if (FID.isInvalid() || FID.getOpaqueValue() == -1)
    return nullptr;
  SourceManager &SM = preprocessor->getSourceManager();
  bool Invalid = false;
  const SrcMgr::SLocEntry &E = SM.getSLocEntry(FID, &Invalid);
  if (Invalid || !E.isFile())
    return nullptr;
  const SrcMgr::ContentCache *CC = E.getFile().getContentCache();
  if (!CC || !CC->OrigEntry)
    return nullptr;
  const FileEntry *FE = CC->OrigEntry;
  ovra::StringRef Name = FE->getName();

  uint32_t H = hashFileName(Name);
  uint32_t BucketOff = read32(fileTable.bucketArrayOffset +
                              size_t(H & (fileTable.bucketCount - 1)) * 4);
  if (BucketOff == 0)
    return nullptr;
  size_t P = size_t(fileTable.tableBaseOffset) + BucketOff;
  unsigned Count = read16(P);
  P += 2;
  for (unsigned I = 0; I != Count; ++I) {
    uint32_t ItemHash = read32(P);
    unsigned KeyLen = read16(P + 4);
    unsigned DataLen = data()[P + 6];
    const char *Key = reinterpret_cast<const char *>(data() + P + 7);
    size_t Item = P + 7 + KeyLen;
    if (ItemHash == H && Key[0] == 1 && std::strlen(Key + 1) == Name.size() &&
        std::memcmp(Key + 1, Name.data(), Name.size()) == 0) {
      auto It = files.find(read32(Item));
      if (It == files.end())
        return nullptr;
      const FileRecord &F = It->second;
      // Every replayed location must lie inside the file; records made
      // for a longer file are not used.
      if (F.extent > CC->getSize())
        return nullptr;
      const unsigned char *Tokens = data() + F.tokenOffset;
      uint32_t N = read32(F.conditionalOffset);
      return std::unique_ptr<PTHLexer>(
          new PTHLexer(*preprocessor, FID, Tokens, Tokens + F.eofOffset,
                       data() + F.conditionalOffset + 4, N, *this));
    }
    P = Item + DataLen;
  }
  return nullptr;
}

IdentifierInfo *PTHManager::LazilyCreateIdentifierInfo(uint32_t Index) {
  // A stored file stands in for lexing it, so its names are the identifier
  // table's own: macros defined around it apply inside, its definitions
  // apply after it, and keywords and builtins are what they are in text.
  uint32_t Off = read32(fileTable.identifierOffsetsOffset + size_t(Index) * 4);
  ovra::StringRef Name(reinterpret_cast<const char *>(data() + Off),
                       read16(Off - 2) - 1u);
  IdentifierInfo *II = preprocessor->getIdentifierInfo(Name);
  identifiersById[Index] = II;
  return II;
}

//===----------------------------------------------------------------------===//
// The preprocessor's side
//===----------------------------------------------------------------------===//

void Preprocessor::EnterSourceFileWithPTH(std::unique_ptr<PTHLexer> PL,
                                          const DirectoryLookup *Dir) {
  if (fileLexerBase || tokenLexer)
    push();
  fileLexerBase = nullptr;
  retire(std::move(pthLexer));
  pthLexer = std::move(PL);
  fileLexerBase = pthLexer.get();
  dirLookup = Dir;
  topFileSubmodule = nullptr;
  if (lexerKind != CLK_LexAfterModuleImport)
    lexerKind = CLK_PTHLexer;

  if (observer) {
    SourceLocation Start =
        sourceManager->getLocForStartOfFile(pthLexer->getFileID());
    observer->onFileChange(Start, PreprocessorObserver::EnterFile,
                           sourceManager->getFileCharacteristic(Start),
                           FileID());
  }
}

void Preprocessor::PTHSkipExcludedConditionalBlock(SourceLocation IfTokenLoc,
                                                   bool FoundNonSkipPortion,
                                                   bool FoundElse) {
  ConditionalGroupState Group;
  Group.IfLocation = IfTokenLoc;
  Group.FoundNonSkipped = FoundNonSkipPortion;
  Group.FoundElse = FoundElse;
  pthLexer->pushConditionalLevel(Group);
  for (;;) {
    PTHLexer &L = *pthLexer;
    if (L.SkipBlock()) {
      ConditionalGroupState Done;
      L.popConditionalLevel(Done);
      return;
    }
    // The table gave out: the end of the file ends the group.
    if (L.peekKind() == tok::eof || L.getConditionalStackDepth() == 0)
      return;

    Token Name;
    bool Saved = macroExpansionDisabled;
    macroExpansionDisabled = true;
    L.setParsingDirective(true);
    Lex(Name);
    macroExpansionDisabled = Saved;
    IdentifierInfo *II = Name.getIdentifierInfo();
    tok::PPKeywordKind K = II ? II->getPPKeywordID() : tok::pp_not_keyword;
    ConditionalGroupState &Group = L.peekConditionalLevel();

    if (K == tok::pp_else) {
      Group.FoundElse = true;
      if (!Group.FoundNonSkipped) {
        Group.FoundNonSkipped = true;
        DiscardUntilEndOfDirective();
        return;
      }
    } else if (K == tok::pp_elif) {
      if (Group.FoundElse)
        diagnostics->Report(Name.getLocation(), diag::err_pp_elif_after_else);
      if (!Group.FoundNonSkipped) {
        IdentifierInfo *IfNDefMacro = nullptr;
        bool IsTrue = EvaluateDirectiveExpression(IfNDefMacro).isTrue;
        if (IsTrue) {
          L.peekConditionalLevel().FoundNonSkipped = true;
          return;
        }
        continue;
      }
    }
    // Not taken: the rest of the line goes with the skipped group.
    L.DiscardToEndOfLine();
  }
}
