//===- ModuleMapParser.h - Reader of module-map files ----------*- C++ -*-===//
//
// The module-map language, read over the raw lexer:
//
//   map-file     -> (module-decl | extern-decl)* EOF
//   module-id    -> name ('.' name)*          name: identifier or string
//   module-decl  -> 'explicit'? 'framework'? 'module' module-id attrs
//                   '{' member* '}'
//   inferred     -> 'explicit'? 'framework'? 'module' '*' attrs
//                   '{' inferred-member* '}'
//   extern-decl  -> 'extern' 'module' module-id string
//   attrs        -> ('[' identifier ']')*
//
// "#pragma tresk module contents" ends the map. A parser lives for one map
// file; the texts of its string tokens live in its arena and are copied
// into owned strings wherever they are kept.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_HEADERSEARCH_MODULEMAPPARSER_H
#define TRESK_HEADERSEARCH_MODULEMAPPARSER_H

#include "Basic/SourceLocation.h"
#include "Foundation/Allocator.h"
#include "Foundation/SmallPtrSet.h"
#include "Foundation/StringRef.h"
#include "HeaderSearch/ModuleMap.h"

#include <cstdint>

namespace tresk {

class DiagnosticsEngine;
class DirectoryEntry;
class FileEntry;
class Lexer;
class Module;
class SourceManager;
class TargetInfo;

struct MMToken {
  enum TokenKind {
    Comma,
    ConfigMacros,
    Conflict,
    EndOfFile,
    HeaderKeyword,
    Identifier,
    Exclaim,
    ExcludeKeyword,
    ExplicitKeyword,
    ExportKeyword,
    ExportAsKeyword,
    ExternKeyword,
    FrameworkKeyword,
    LinkKeyword,
    ModuleKeyword,
    Period,
    PrivateKeyword,
    UmbrellaKeyword,
    UseKeyword,
    RequiresKeyword,
    Star,
    StringLiteral,
    IntegerLiteral,
    TextualKeyword,
    LBrace,
    RBrace,
    LSquare,
    RSquare
  };

  TokenKind kind = EndOfFile;
  SourceLocation location;
  uint32_t textLength = 0;
  union {
    const char *text;
    uint64_t integerValue;
  };

  MMToken() : text(nullptr) {}

  void clear() {
    kind = EndOfFile;
    location = SourceLocation();
    textLength = 0;
    text = nullptr;
  }
  bool is(TokenKind K) const { return kind == K; }
  SourceLocation getLocation() const { return location; }
  uint64_t getInteger() const {
    return kind == IntegerLiteral ? integerValue : 0;
  }
  ovra::StringRef getString() const {
    return kind == IntegerLiteral ? ovra::StringRef()
                                  : ovra::StringRef(text, textLength);
  }
};

class ModuleMapParser {
public:
  ModuleMapParser(Lexer &L, SourceManager &SM, const TargetInfo *Target,
                  DiagnosticsEngine &Diags, ModuleMap &Map,
                  const FileEntry *MapFile, const DirectoryEntry *Directory,
                  bool IsSystem);
  ModuleMapParser(const ModuleMapParser &) = delete;
  ModuleMapParser &operator=(const ModuleMapParser &) = delete;

  /// Parses declarations until the end; returns whether the map had
  /// errors.
  bool parseModuleMapFile();
  /// Returns the current token's location and reads the next one.
  SourceLocation consumeToken();
  const MMToken &currentToken() const { return token; }
  /// Whether the end came from "#pragma tresk module contents" (the current
  /// token then sits at its '#').
  bool endedAtPragma() const { return endedByPragma; }

private:
  /// Deepest module nesting accepted, counted over every map being parsed;
  /// deeper declarations are reported and skipped so that the recursion
  /// stays bounded.
  enum : unsigned { MaxModuleDepth = 256 };
  /// Deepest chain of map files reached through extern declarations.
  enum : unsigned { MaxExternDepth = 64 };

  bool parseModuleId(ModuleNamePath &Id);
  void parseModuleDecl();
  void parseExternModuleDecl();
  void parseInferredModuleDecl(bool Framework, bool Explicit);
  bool parseOptionalAttributes(ModuleMap::Attributes &Attrs);
  void parseRequiresDecl();
  void parseHeaderDecl(MMToken::TokenKind LeadingToken,
                       SourceLocation LeadingLoc);
  void parseUmbrellaDirDecl(SourceLocation UmbrellaLoc);
  void parseExportDecl();
  void parseExportAsDecl();
  void parseUseDecl();
  void parseLinkDecl();
  void parseConfigMacros();
  void parseConflict();
  /// Warns about private modules not named as their public module's
  /// "_Private" companion.
  void diagnosePrivateModules();
  /// Consumes the '}' that closes the block opened at LBraceLoc, or
  /// reports it missing (an error of the map).
  void consumeClosingBrace(SourceLocation LBraceLoc);
  /// Consumes tokens up to a '}' at depth 0 (not consumed) or the end.
  void skipUntilMatchingBrace();
  /// The same for ']' (not consumed); returns false at the end of file.
  bool skipUntilMatchingSquare();
  /// Copies Text into the arena with a terminating NUL.
  const char *saveString(ovra::StringRef Text);

  Lexer &lexer;
  SourceManager &sourceManager;
  const TargetInfo *target;
  DiagnosticsEngine &diagnostics;
  ModuleMap &moduleMap;
  const FileEntry *mapFile;
  const DirectoryEntry *directory;
  bool systemMap;
  bool mapHasErrors = false;
  ovra::BumpPtrAllocator stringArena;
  MMToken token;
  Module *moduleBeingParsed = nullptr;
  ovra::SmallPtrSet<Module *, 2> excludedRequirementModules;
  bool endedByPragma = false;
};

} // namespace tresk

#endif // TRESK_HEADERSEARCH_MODULEMAPPARSER_H
