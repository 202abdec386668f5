// Shared helpers for the lexer tests: the language options of the dialects
// under test, a compact token dump, a source world with a recording
// diagnostic consumer, and a preprocessor double behind the lexer's hooks.
#ifndef TRESK_TESTS_LEXER_LEXERTESTHELPERS_H
#define TRESK_TESTS_LEXER_LEXERTESTHELPERS_H

#include "Basic/Diagnostic.h"
#include "Basic/FileManager.h"
#include "Basic/IdentifierTable.h"
#include "Basic/LangOptions.h"
#include "Basic/SourceManager.h"
#include "Foundation/SmallString.h"
#include "Lexer/Lexer.h"
#include "System/MemoryBuffer.h"

#include <memory>
#include <string>
#include <vector>

namespace lextest {

/// The switches the formatter uses for C++ styles.
inline tresk::LangOptions formatterOptions() {
  tresk::LangOptions LO;
  LO.LangCxx = LO.LangObjC = LO.LangObjC2 = 1;
  LO.LineCommentsEnabled = LO.BoolKeywords = 1;
  LO.MicrosoftExtensions = LO.MicrosoftDeclSpecKeyword = 1;
  // Each standard has a switch of its own, so the older ones are set beside the newest.
  // formatterCxx03Options clears these same four, so a standard added here has to be cleared there
  // too.
  LO.LangCxx11 = LO.LangCxx14 = LO.LangCxx17 = LO.LangCxx2a = 1;
  LO.OperatorNameKeywords = 1;
  return LO;
}

/// The formatter's C++03 style.
inline tresk::LangOptions formatterCxx03Options() {
  tresk::LangOptions LO = formatterOptions();
  // Only the standard switches go; the Objective-C, Microsoft and operator-name switches stay on,
  // which is what sets this dialect apart from plainCxx03Options.
  LO.LangCxx11 = LO.LangCxx14 = LO.LangCxx17 = LO.LangCxx2a = 0;
  return LO;
}

/// Plain C++03 without Microsoft extensions.
inline tresk::LangOptions plainCxx03Options() {
  tresk::LangOptions LO;
  LO.LangCxx = LO.LineCommentsEnabled = LO.BoolKeywords = 1;
  return LO;
}

inline tresk::LangOptions c99Options() {
  tresk::LangOptions LO;
  LO.LangC99 = LO.LineCommentsEnabled = 1;
  return LO;
}

// A token copied out of the lexer. Text holds the source bytes as written, with splices left in,
// and Offset counts from the start of the lexed string.
struct LexedToken {
  tresk::tok::TokenKind Kind;
  std::string Text;
  unsigned short Flags;
  unsigned Offset;
};

/// Lexes all of Text (a NUL follows std::string data) in raw mode.
inline std::vector<LexedToken> lexRaw(const std::string &Text,
                                      const tresk::LangOptions &LO,
                                      unsigned char Mode,
                                      bool KeepEof = false) {
  // Locations start at 100 and Offset takes that away again: a token at byte 3 is located at 103
  // and reported as 3.
  const unsigned Base = 100;
  tresk::Lexer L(tresk::SourceLocation::getFileLoc(Base), LO, Text.data(),
                 Text.data(), Text.data() + Text.size());
  L.setReturnMode(Mode);
  std::vector<LexedToken> Out;
  // Bounds the loop, so a lexer that never reaches eof returns a wrong token list instead of
  // hanging the test. A token that advances takes at least one byte, so the text's size plus a
  // margin is enough: "ab" allows 12 rounds.
  for (unsigned Guard = 0; Guard != Text.size() + 10; ++Guard) {
    tresk::Token T;
    L.Lex(T);
    unsigned Offset = T.getLocation().getOffset() - Base;
    // Without KeepEof the eof token is dropped here; with it, the token is stored first and the
    // check after the push ends the loop.
    if (T.is(tresk::tok::eof) && !KeepEof)
      break;
    // For an eof at the end of the text Offset equals Text.size(), where substr still gives an
    // empty string; an offset beyond that would throw.
    Out.push_back({T.getKind(), Text.substr(Offset, T.getLength()),
                   T.getFlags(), Offset});
    if (T.is(tresk::tok::eof))
      break;
  }
  return Out;
}

inline std::string escape(const std::string &S) {
  std::string R;
  // Reading the bytes as unsigned char keeps those from 0x80 up positive. As a negative char, 0xC3
  // would be sign-extended when passed to snprintf and would not print as \xC3.
  for (unsigned char C : S) {
    if (C == '\n')
      R += "\\n";
    else if (C == '\r')
      R += "\\r";
    else if (C == '\t')
      R += "\\t";
    else if (C < 32 || C >= 127) {
      char Buf[8];
      snprintf(Buf, sizeof(Buf), "\\x%02X", C);
      R += Buf;
    } else
      R += static_cast<char>(C);
  }
  return R;
}

/// kind{flags}'text' per token, space separated. Flag letters: L line
/// start, S space before, C needs cleaning, X user suffix, U UCN.
inline std::string dump(const std::vector<LexedToken> &Toks,
                        unsigned short FlagMask) {
  std::string R;
  for (const LexedToken &T : Toks) {
    if (!R.empty())
      R += ' ';
    R += tresk::tok::getTokenName(T.Kind);
    // Flags outside the mask are ignored, and the braces go when none remain: a token that only
    // starts a line prints without them under LiteralFlags.
    unsigned short F = T.Flags & FlagMask;
    if (F) {
      R += '{';
      // The letters come in this fixed order whatever order the lexer set the flags in, so a token
      // with both of the first two gives {LS}.
      if (F & tresk::Token::AtLineStart)
        R += 'L';
      if (F & tresk::Token::SpaceBefore)
        R += 'S';
      if (F & tresk::Token::SpellingNeedsCleaning)
        R += 'C';
      if (F & tresk::Token::HasUserSuffix)
        R += 'X';
      if (F & tresk::Token::HasUniversalCharName)
        R += 'U';
      R += '}';
    }
    R += '\'' + escape(T.Text) + '\'';
  }
  return R;
}

// Leaves out line start and leading space, so tests of literals need not spell out the layout
// around them.
const unsigned short LiteralFlags = tresk::Token::SpellingNeedsCleaning |
                                    tresk::Token::HasUserSuffix |
                                    tresk::Token::HasUniversalCharName;
const unsigned short AllFlags = 0xFFFF;

/// Records the IDs of the diagnostics it is handed.
class IDRecorder : public tresk::DiagnosticConsumer {
public:
  // IDs and Messages grow together: the same index in both belongs to the same diagnostic.
  std::vector<unsigned> IDs;
  std::vector<std::string> Messages;
  void handleDiagnostic(tresk::DiagnosticIDs::Level,
                        const tresk::Diagnostic &Info) override {
    IDs.push_back(Info.getID());
    // The text is formatted during the call and kept as an owned string, so tests can read it
    // after the engine has moved on.
    ovra::SmallString<128> Msg;
    Info.FormatDiagnostic(Msg);
    Messages.push_back(std::string(Msg.data(), Msg.size()));
  }
};

/// A diagnostics engine that reports everything, and a source manager.
struct SourceWorld {
  // The order of these members matters: Diags is given the address of Recorder, and SM is given
  // Diags and FM. Members are built in declaration order and destroyed in reverse, so each must
  // stay below what it uses.
  tresk::FileManager FM;
  IDRecorder Recorder;
  tresk::DiagnosticsEngine Diags;
  tresk::SourceManager SM;

  SourceWorld()
      : FM(tresk::FileSystemOptions()),
        Diags(new tresk::DiagnosticIDs(), new tresk::DiagnosticOptions(),
              &Recorder, false),
        SM(Diags, FM) {}

  tresk::FileID addBuffer(const std::string &Text,
                          const std::string &Name = "input.cpp") {
    return SM.createFileID(ovra::MemoryBuffer::getMemBufferCopy(Text, Name));
  }
  const ovra::MemoryBuffer *buffer(tresk::FileID FID) {
    return SM.getBuffer(FID);
  }
};

/// The preprocessor double: records what the lexer asks and answers from
/// its settings.
class FakePreprocessor : public tresk::LexerPreprocessorHooks {
public:
  // Borrowed, so it must outlive this object. As a reference it also lets the const getters below
  // hand out its source manager and diagnostics engine as non-const.
  SourceWorld &World;
  tresk::LangOptions Options;
  tresk::IdentifierTable Identifiers;

  // Settings.
  bool KeepComments = false;
  bool PreprocessedOutput = false;
  bool Placeholders = false;
  bool ModuleLoaderFailed = false;
  // Works once: HandleDirective clears it, so only the next directive ends as eof.
  bool CutOffNextDirective = false;
  bool RecordingPreamble = false;
  bool PrimaryFile = true;
  // Comments are recorded either way; when this is set, HandleComment also returns true with a
  // semi token in place of the comment.
  bool CommentHandlerWantsToken = false;
  // These three stay default-constructed until a test sets a completion point.
  tresk::FileID CompletionFile;
  tresk::SourceLocation CompletionFileLoc;
  tresk::SourceLocation CompletionLoc;

  // What happened.
  std::vector<std::string> Directives; // the hash token's text
  std::vector<tresk::SourceRange> Comments;
  std::vector<std::string> CreatedStrings;
  std::vector<std::string> RecordedPreamble;
  unsigned EndOfFileCalls = 0;
  unsigned NaturalLanguageCompletions = 0;
  unsigned LookUps = 0;
  unsigned SpecialIdentifiers = 0;
  // The lexer that HandleDirective and Lex work on. It is not owned, and a test has to set it
  // after building the lexer, because the lexer's construction needs this object first.
  tresk::Lexer *Current = nullptr;
  unsigned RecordedPreambleDepth = 0;

  FakePreprocessor(SourceWorld &World, const tresk::LangOptions &LO)
      : World(World), Options(LO), Identifiers(LO) {}

  void HandleDirective(tresk::Token &Hash) override {
    // Without a current lexer the entry stays the length of the hash token, 1 for # and 2 for %:.
    // With one, it is replaced by the text read from the rest of the line.
    Directives.push_back(std::to_string(Hash.getLength()));
    // Read the rest of the line the way directive handlers do.
    if (Current) {
      // Directive mode has to be on before the read, since in that mode the end of the line ends
      // the directive.
      Current->setParsingDirective(true);
      ovra::SmallString<64> Rest;
      Current->ReadToEndOfLine(&Rest);
      Directives.back() = std::string(Rest.data(), Rest.size());
    }
    // A failing import cuts the file off: its directive ends as the end of
    // file.
    if (CutOffNextDirective) {
      CutOffNextDirective = false;
      // Hash is the caller's own token, so changing its kind here is how the lexer learns of the
      // cut-off.
      Hash.setKind(tresk::tok::eof);
    }
  }
  bool isInPrimaryFile() const override { return PrimaryFile; }
  bool HandleEndOfFile(tresk::Token &Result, bool) override {
    ++EndOfFileCalls;
    // Clears the location, length and flags left in the token, so the eof carries nothing but its
    // kind.
    Result.startToken();
    Result.setKind(tresk::tok::eof);
    return true;
  }
  void CodeCompleteNaturalLanguage() override { ++NaturalLanguageCompletions; }
  void CreateString(ovra::StringRef Text, tresk::Token &Tok,
                    tresk::SourceLocation, tresk::SourceLocation) override {
    CreatedStrings.push_back(Text.str());
    // Only the length follows the new text; the token's location and data stay as they were, so
    // tests read the string from CreatedStrings.
    Tok.setLength(static_cast<unsigned>(Text.size()));
  }
  tresk::IdentifierInfo *LookUpIdentifierInfo(tresk::Token &Tok) override {
    ++LookUps;
    // The spelling must be fetched before setIdentifierInfo replaces the token's data. It is
    // looked up as it stands, with no splices removed.
    tresk::IdentifierInfo &II = Identifiers.get(Tok.getRawIdentifier());
    Tok.setIdentifierInfo(&II);
    // A keyword of the table's dialect gets its keyword kind here; other names become plain
    // identifiers.
    Tok.setKind(II.getTokenID());
    return &II;
  }
  bool HandleIdentifier(tresk::Token &) override {
    // Counts the call and leaves the token as it is, with no macro expansion.
    ++SpecialIdentifiers;
    return true;
  }
  void Lex(tresk::Token &Result) override {
    if (Current)
      Current->Lex(Result);
  }
  bool HandleComment(tresk::Token &Result, tresk::SourceRange R) override {
    Comments.push_back(R);
    if (!CommentHandlerWantsToken)
      return false;
    Result.startToken();
    Result.setKind(tresk::tok::semi);
    return true;
  }
  const tresk::LangOptions &getLangOpts() const override { return Options; }
  tresk::SourceManager &getSourceManager() const override { return World.SM; }
  tresk::DiagnosticsEngine &getDiagnostics() const override {
    return World.Diags;
  }
  bool getCommentRetentionState() const override { return KeepComments; }
  bool isPreprocessedOutput() const override { return PreprocessedOutput; }
  bool areEditorPlaceholdersEnabled() const override { return Placeholders; }
  tresk::FileID getCodeCompletionFileID() const override {
    return CompletionFile;
  }
  tresk::SourceLocation getCodeCompletionFileLoc() const override {
    return CompletionFileLoc;
  }
  tresk::SourceLocation getCodeCompletionLoc() const override {
    return CompletionLoc;
  }
  bool hadModuleLoaderFatalFailure() const override {
    return ModuleLoaderFailed;
  }
  bool isRecordingPreamble() const override { return RecordingPreamble; }
  void setRecordedPreambleConditionalStack(
      ovra::ArrayRef<tresk::ConditionalGroupState> S) override {
    // Only the number of open conditionals is kept, not their states.
    RecordedPreambleDepth = static_cast<unsigned>(S.size());
  }
};

} // namespace lextest

#endif // TRESK_TESTS_LEXER_LEXERTESTHELPERS_H
