//===- pp-dump.cpp - Preprocess a file and print its tokens ---------------===//
//
// A test driver, not part of the tool:
//
//   pp-dump [-x c|c++|objective-c|objective-c++] [-std=NAME] [-I DIR]...
//           [-isystem DIR]... [-D NAME[=VALUE]]... [-U NAME]...
//           [-include FILE]... FILE
//
// It preprocesses FILE on the real file system and prints the spellings of
// the resulting tokens, one output line per source line that yields tokens
// (a macro's tokens belong to the line of its name).
// -D, -U and -include take effect in command-line order before FILE, through
// a "<built-in>" buffer as a compiler driver makes one. Diagnostics go to
// standard error; the exit status is 1 when an error was reported.
// "#pragma once" is honoured; other pragmas are dropped.
//
//===----------------------------------------------------------------------===//

#include "Basic/Diagnostic.h"
#include "Basic/FileManager.h"
#include "Basic/IdentifierTable.h"
#include "Basic/LangOptions.h"
#include "Basic/SourceManager.h"
#include "Basic/VirtualFileSystem.h"
#include "Foundation/SmallString.h"
#include "Foundation/raw_ostream.h"
#include "HeaderSearch/HeaderSearch.h"
#include "Lexer/PreprocessorLexer.h"
#include "Preprocessor/ClientHooks.h"
#include "Preprocessor/Preprocessor.h"
#include "Preprocessor/PreprocessorSettings.h"
#include "Preprocessor/PreprocessorSetup.h"
#include "System/MemoryBuffer.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace tresk;

namespace {

/// Prints every diagnostic as "file:line:col: level: text".
class PrintingConsumer : public DiagnosticConsumer {
public:
  bool sawError = false;

  void handleDiagnostic(DiagnosticIDs::Level Level,
                        const Diagnostic &Info) override {
    const char *Name = "note";
    switch (Level) {
    case DiagnosticIDs::LevelIgnored:
      return;
    case DiagnosticIDs::LevelNote:
      Name = "note";
      break;
    case DiagnosticIDs::LevelRemark:
      Name = "remark";
      break;
    case DiagnosticIDs::LevelWarning:
      Name = "warning";
      break;
    case DiagnosticIDs::LevelError:
      Name = "error";
      sawError = true;
      break;
    case DiagnosticIDs::LevelFatal:
      Name = "fatal error";
      sawError = true;
      break;
    }
    ovra::SmallString<128> Message;
    Info.FormatDiagnostic(Message);
    ovra::raw_ostream &OS = ovra::errs();
    SourceLocation Loc = Info.getLocation();
    if (Loc.isValid() && Info.hasSourceManager()) {
      PresumedPosition P = Info.getSourceManager().getPresumedLoc(Loc);
      if (P.isValid())
        OS << P.getFilename() << ':' << P.getLine() << ':' << P.getColumn()
           << ": ";
    }
    OS << Name << ": " << Message.str() << '\n';
  }
};

/// The pragma every compiler driver knows: "#pragma once" keeps the
/// current header from being entered again. Other pragmas are dropped.
class DriverPragmas : public PragmaHandlerTree {
public:
  explicit DriverPragmas(HeaderSearch &S) : search(S) {}

  void handlePragma(Preprocessor &PP, PragmaIntroducerKind,
                    Token &Tok) override {
    PP.Lex(Tok);
    IdentifierInfo *II = Tok.getIdentifierInfo();
    if (!II || II->getName() != "once" || PP.isInPrimaryFile())
      return;
    if (PreprocessorLexer *L = PP.getCurrentFileLexer())
      if (const FileEntry *FE = L->getFileEntry())
        search.markFileIncludedOnce(FE);
  }

private:
  HeaderSearch &search;
};

/// Names and token kinds in messages, quoted as a compiler prints them.
void formatArgument(DiagnosticsEngine::ArgumentKind Kind, intptr_t Value,
                    ovra::SmallVectorImpl<char> &Output, void *) {
  const char *Text = nullptr;
  if (Kind == DiagnosticsEngine::ArgIdentifier) {
    if (const auto *II = reinterpret_cast<const IdentifierInfo *>(Value))
      Text = II->getNameStart();
  } else if (Kind == DiagnosticsEngine::ArgTokenKind) {
    auto TK = static_cast<tok::TokenKind>(Value);
    Text = tok::getPunctuatorSpelling(TK);
    if (!Text)
      Text = tok::getKeywordSpelling(TK);
    if (!Text)
      Text = tok::getTokenName(TK);
  }
  if (!Text)
    Text = "<can't format argument>";
  Output.push_back('\'');
  Output.append(Text, Text + std::strlen(Text));
  Output.push_back('\'');
}

struct Options {
  enum Language { C, Cxx, ObjC, ObjCxx } language = C;
  bool languageGiven = false;
  std::string standard;
  std::vector<std::string> userDirs, systemDirs;
  /// The built-in buffer's lines, in command-line order.
  std::string builtin;
  std::string file;
};

int usage(const char *Why) {
  ovra::errs() << "pp-dump: " << Why << "\n"
               << "usage: pp-dump [-x c|c++|objective-c|objective-c++] "
                  "[-std=NAME] [-I DIR]... [-isystem DIR]... "
                  "[-D NAME[=VALUE]]... [-U NAME]... [-include FILE]... "
                  "FILE\n";
  return 1;
}

/// Reads the value of an option given as "-XVALUE" or "-X VALUE".
bool optionValue(int Argc, char **Argv, int &I, const char *Flag,
                 std::string &Value) {
  size_t Len = std::strlen(Flag);
  if (std::strncmp(Argv[I], Flag, Len) != 0)
    return false;
  if (Argv[I][Len] != '\0') {
    Value = Argv[I] + Len;
    return true;
  }
  if (I + 1 >= Argc) {
    Value.clear();
    return true;
  }
  Value = Argv[++I];
  return true;
}

bool parseArgs(int Argc, char **Argv, Options &O, std::string &Error) {
  for (int I = 1; I < Argc; ++I) {
    std::string Arg = Argv[I], Value;
    if (Arg == "-isystem") {
      if (I + 1 >= Argc)
        return Error = "-isystem needs a directory", false;
      O.systemDirs.push_back(Argv[++I]);
    } else if (Arg == "-include") {
      if (I + 1 >= Argc)
        return Error = "-include needs a file", false;
      // An include name has no escapes: a quote or a line break cannot be
      // written in one.
      std::string Name = Argv[++I];
      if (Name.find_first_of("\"\n\r") != std::string::npos)
        return Error = "-include: unusable file name", false;
      O.builtin += "#include \"" + Name + "\"\n";
    } else if (Arg.compare(0, 5, "-std=") == 0) {
      O.standard = Arg.substr(5);
    } else if (optionValue(Argc, Argv, I, "-x", Value)) {
      O.languageGiven = true;
      if (Value == "c")
        O.language = Options::C;
      else if (Value == "c++")
        O.language = Options::Cxx;
      else if (Value == "objective-c")
        O.language = Options::ObjC;
      else if (Value == "objective-c++")
        O.language = Options::ObjCxx;
      else
        return Error = "unknown language '" + Value + "'", false;
    } else if (optionValue(Argc, Argv, I, "-I", Value)) {
      if (Value.empty())
        return Error = "-I needs a directory", false;
      O.userDirs.push_back(Value);
    } else if (optionValue(Argc, Argv, I, "-D", Value)) {
      if (Value.empty())
        return Error = "-D needs a macro name", false;
      size_t Eq = Value.find('=');
      if (Eq == std::string::npos)
        O.builtin += "#define " + Value + " 1\n";
      else
        O.builtin += "#define " + Value.substr(0, Eq) + " " +
                     Value.substr(Eq + 1) + "\n";
    } else if (optionValue(Argc, Argv, I, "-U", Value)) {
      if (Value.empty())
        return Error = "-U needs a macro name", false;
      O.builtin += "#undef " + Value + "\n";
    } else if (Arg.size() > 1 && Arg[0] == '-') {
      return Error = "unknown option '" + Arg + "'", false;
    } else {
      if (!O.file.empty())
        return Error = "more than one input file", false;
      O.file = Arg;
    }
  }
  if (O.file.empty())
    return Error = "no input file", false;
  // Without -x the file's extension names the language, as a compiler
  // driver reads it; anything else (.h included) is C.
  if (!O.languageGiven) {
    size_t Dot = O.file.rfind('.');
    std::string Ext = Dot == std::string::npos ? "" : O.file.substr(Dot + 1);
    if (Ext == "cpp" || Ext == "cc" || Ext == "cxx" || Ext == "c++" ||
        Ext == "C" || Ext == "hpp" || Ext == "hh" || Ext == "hxx")
      O.language = Options::Cxx;
    else if (Ext == "m")
      O.language = Options::ObjC;
    else if (Ext == "mm" || Ext == "M")
      O.language = Options::ObjCxx;
  }
  return true;
}

bool setLanguage(const Options &O, LangOptions &L, std::string &Error) {
  bool Cxx = O.language == Options::Cxx || O.language == Options::ObjCxx;
  std::string Std = O.standard.empty() ? (Cxx ? "c++17" : "c11") : O.standard;
  static const char *const CNames[] = {"c89", "c99", "c11"};
  static const char *const CxxNames[] = {"c++98", "c++11", "c++14", "c++17"};
  int Level = -1;
  for (int I = 0; I < 3 && !Cxx; ++I)
    if (Std == CNames[I])
      Level = I;
  for (int I = 0; I < 4 && Cxx; ++I)
    if (Std == CxxNames[I])
      Level = I;
  if (Level < 0) {
    Error = "standard '" + Std + "' does not fit the language";
    return false;
  }
  L.DollarInIdentifiers = 1;
  L.GnuKeywords = 1;
  if (Cxx) {
    L.LangCxx = 1;
    L.LangCxx11 = Level >= 1;
    L.LangCxx14 = Level >= 2;
    L.LangCxx17 = Level >= 3;
    L.LineCommentsEnabled = 1;
    L.BoolKeywords = 1;
    L.WCharKeyword = 1;
    L.OperatorNameKeywords = 1;
    L.DigraphsEnabled = 1;
    L.TrigraphsEnabled = Level < 3;
  } else {
    L.LangC99 = Level >= 1;
    L.LangC11 = Level >= 2;
    L.LineCommentsEnabled = Level >= 1;
    L.DigraphsEnabled = Level >= 1;
    L.TrigraphsEnabled = 1;
  }
  if (O.language == Options::ObjC || O.language == Options::ObjCxx) {
    L.LangObjC = 1;
    L.LangObjC2 = 1;
  }
  return true;
}

} // namespace

int main(int Argc, char **Argv) {
  Options O;
  std::string Error;
  if (!parseArgs(Argc, Argv, O, Error))
    return usage(Error.c_str());
  LangOptions LangOpts;
  if (!setLanguage(O, LangOpts, Error))
    return usage(Error.c_str());

  FileManager Files(FileSystemOptions(), vfs::getRealFileSystem());
  PrintingConsumer Consumer;
  DiagnosticsEngine Diags(new DiagnosticIDs(), new DiagnosticOptions(),
                          &Consumer, /*OwnsConsumer=*/false);
  Diags.SetArgToStringFn(formatArgument, nullptr);
  SourceManager Sources(Diags, Files);
  SimpleTargetInfo Target;
  IdentifierTable Identifiers(LangOpts);

  const FileEntry *Main = Files.getFile(O.file);
  if (!Main) {
    ovra::errs() << "pp-dump: cannot open '" << O.file << "'\n";
    return 1;
  }
  Sources.setMainFileID(
      Sources.createFileID(Main, SourceLocation(), SrcMgr::C_User));

  HeaderSearchSettings SearchSettings;
  HeaderSearch Search(SearchSettings, Sources, Diags, LangOpts, &Target);
  std::vector<DirectoryLookup> Path;
  for (const std::string &D : O.userDirs)
    if (const DirectoryEntry *Dir = Files.getDirectory(D))
      Path.emplace_back(Dir, SrcMgr::C_User, false);
  unsigned SystemStart = static_cast<unsigned>(Path.size());
  for (const std::string &D : O.systemDirs)
    if (const DirectoryEntry *Dir = Files.getDirectory(D))
      Path.emplace_back(Dir, SrcMgr::C_System, false);
  Search.setSearchPaths(std::move(Path), 0, SystemStart, false);

  auto Settings = std::make_shared<PreprocessorSettings>();
  Preprocessor PP(Settings, Diags, LangOpts, Target, Sources, Identifiers,
                  &Search);
  DriverPragmas Pragmas(Search);
  PP.setPragmaHandlers(&Pragmas);
  if (PP.EnterMainSourceFile())
    return 1;
  if (!O.builtin.empty()) {
    FileID Builtin = Sources.createFileID(
        ovra::MemoryBuffer::getMemBufferCopy(O.builtin, "<built-in>"));
    PP.setBuiltinDefinesFile(Builtin);
    if (PP.EnterSourceFile(Builtin, nullptr, SourceLocation()))
      return 1;
  }

  // A token starts a new output line when the source line it comes from
  // (the line of its expansion, for a token from a macro) differs from the
  // previous token's.
  ovra::raw_ostream &OS = ovra::outs();
  bool LineOpen = false;
  FileID LastFile;
  unsigned LastLine = 0;
  ovra::SmallString<64> Buffer;
  Token Tok;
  for (;;) {
    PP.Lex(Tok);
    if (Tok.is(tok::eof))
      break;
    if (Tok.isAnnotation())
      continue;
    FileID File;
    unsigned Line = 0;
    SourceLocation Loc = Tok.getLocation();
    if (Loc.isValid()) {
      SourceLocation At = Sources.getExpansionLoc(Loc);
      File = Sources.getFileID(At);
      Line = Sources.getExpansionLineNumber(At);
    }
    bool NewLine = Loc.isValid() ? File != LastFile || Line != LastLine
                                 : Tok.isAtStartOfLine();
    LastFile = File;
    LastLine = Line;
    if (LineOpen && NewLine) {
      OS << '\n';
      LineOpen = false;
    }
    if (LineOpen)
      OS << ' ';
    OS << PP.getSpelling(Tok, Buffer);
    LineOpen = true;
  }
  if (LineOpen)
    OS << '\n';
  OS.flush();
  return Consumer.sawError || Diags.hasErrorOccurred() ? 1 : 0;
}
