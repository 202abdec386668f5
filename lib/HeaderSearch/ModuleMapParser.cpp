//===- ModuleMapParser.cpp - Reader of module-map files -------------------===//

#include "HeaderSearch/ModuleMapParser.h"

#include "Basic/Diagnostic.h"
#include "Basic/DiagnosticIDs.h"
#include "Basic/FileManager.h"
#include "Basic/LangOptions.h"
#include "Basic/SourceManager.h"
#include "Basic/VirtualFileSystem.h"
#include "HeaderSearch/HeaderSearch.h"
#include "Lexer/Lexer.h"
#include "Lexer/Token.h"
#include "Preprocessor/ClientHooks.h"
#include "Preprocessor/LiteralSupport.h"
#include "Preprocessor/TargetInfo.h"
#include "System/Path.h"

#include <algorithm>
#include <cstring>
#include <utility>

using namespace tresk;
namespace path = ovra::sys::path;

namespace tresk {
// Defined beside framework inference.
void inferFrameworkLinkFor(Module *M, const DirectoryEntry *FrameworkDir,
                           FileManager &FM);
} // namespace tresk

namespace {
// These values go directly to the diagnostics engine as message IDs, both when reporting and when
// querying a severity in diagnosePrivateModules. Each number therefore has to stay tied to its
// message, and the gaps in the sequence must not be closed by renumbering. The two depth-limit
// errors are the exception here: they come from the diag namespace.
enum : unsigned {
  diag_err_pp_string_udl = 18,
  diag_err_conflicting_reexport = 744,
  diag_err_configuration_macros_top = 743,
  diag_err_header_attribute_repeated = 745,
  diag_err_expected_attribute_name = 746,
  diag_err_expected_config_macro_name = 747,
  diag_err_expected_comma_after_conflict = 748,
  diag_err_expected_conflict_message = 749,
  diag_err_only_star_exported_inferred = 750,
  diag_err_expected_feature_name = 751,
  diag_err_expected_header_name_after = 752,
  diag_err_expected_header_attribute = 753,
  diag_err_expected_exclude_or_export = 754,
  diag_err_expected_lbrace_module = 755,
  diag_err_expected_lbrace_inferred = 756,
  diag_err_expected_link_name = 757,
  diag_err_expected_member = 758,
  diag_err_expected_map_file_name = 759,
  diag_err_expected_module_declaration = 760,
  diag_err_expected_module_name = 761,
  diag_err_expected_rbrace = 762,
  diag_err_expected_rsquare_attribute = 763,
  diag_err_explicit_inferred_framework = 764,
  diag_err_explicit_top_level = 765,
  diag_err_inferred_framework_submodule = 766,
  diag_err_inferred_no_umbrella = 767,
  diag_err_redefinition_inferred = 768,
  diag_err_expected_integer_value = 769,
  diag_err_expected_excluded_name = 770,
  diag_err_no_module_named = 771,
  diag_err_expected_module_name_or_star = 773,
  diag_err_redefinition_module = 774,
  diag_err_qualified_module_name = 775,
  diag_err_only_top_level_reexport = 776,
  diag_err_inferred_wildcard_not_allowed = 777,
  diag_err_umbrella_already_covers = 778,
  diag_err_skipping_stray_token = 779,
  diag_err_use_not_top_level = 780,
  diag_note_matching_lbrace = 928,
  diag_note_matching_lsquare = 929,
  diag_note_previously_defined = 930,
  diag_warn_private_module_canonical = 992,
  diag_warn_private_submodule_in_private_map = 993,
  diag_warn_module_already_reexported = 994,
  diag_warn_umbrella_dir_not_found = 995,
  diag_warn_unknown_attribute = 996,
};

/// A target with no features, for decoding literals when the map was given
/// none.
class PlainTarget : public TargetInfo {
public:
  // Answers false for every feature name, so code holding this object behaves as if the target
  // offers nothing. Both consumeToken and parseRequiresDecl fall back to it when the target
  // pointer is null, because the calls they make take a reference.
  bool hasTargetFeature(ovra::StringRef) const override { return false; }
};

/// The keyword kind of a raw identifier, or Identifier.
MMToken::TokenKind keywordKind(ovra::StringRef Text) {
  // Matching is exact and case-sensitive, so "Export" stays an Identifier. A word listed here can
  // no longer serve as a bare module name, because parseModuleId accepts only identifiers and
  // strings; such a module has to be written in quotes, as in module "link". Attribute words such
  // as "system" are deliberately absent from the table and are compared as text where they are
  // parsed.
  static const struct {
    const char *word;
    MMToken::TokenKind kind;
  } Keywords[] = {
      {"config_macros", MMToken::ConfigMacros},
      {"conflict", MMToken::Conflict},
      {"exclude", MMToken::ExcludeKeyword},
      {"explicit", MMToken::ExplicitKeyword},
      {"export", MMToken::ExportKeyword},
      {"export_as", MMToken::ExportAsKeyword},
      {"extern", MMToken::ExternKeyword},
      {"framework", MMToken::FrameworkKeyword},
      {"header", MMToken::HeaderKeyword},
      {"link", MMToken::LinkKeyword},
      {"module", MMToken::ModuleKeyword},
      {"private", MMToken::PrivateKeyword},
      {"requires", MMToken::RequiresKeyword},
      {"textual", MMToken::TextualKeyword},
      {"umbrella", MMToken::UmbrellaKeyword},
      {"use", MMToken::UseKeyword},
  };
  // A linear scan is enough for a table this small, so the entries need no particular order.
  for (const auto &K : Keywords)
    if (Text == K.word)
      return K.kind;
  return MMToken::Identifier;
}

/// Converts a numeric spelling with automatic radix; false when a byte is
/// not a digit of the radix or the value overflows 64 bits.
bool convertInteger(ovra::StringRef S, uint64_t &Value) {
  // The prefix selects the radix and is then removed: "0x1F" gives 31, "0b101" gives 5, and both
  // "0o17" and "017" give 15. A lone "0" is too short for any prefix test and is read as decimal
  // zero. Value is written only on success, so the caller's variable keeps whatever it held after
  // a failure.
  unsigned Radix = 10;
  if (S.size() >= 2 && S[0] == '0' && (S[1] == 'x' || S[1] == 'X')) {
    Radix = 16;
    S = S.drop_front(2);
  } else if (S.size() >= 2 && S[0] == '0' && (S[1] == 'b' || S[1] == 'B')) {
    Radix = 2;
    S = S.drop_front(2);
  } else if (S.size() >= 2 && S[0] == '0' && S[1] == 'o') {
    Radix = 8;
    S = S.drop_front(2);
  } else if (S.size() >= 2 && S[0] == '0' && S[1] >= '0' && S[1] <= '9') {
    Radix = 8;
    S = S.drop_front(1);
  }
  // Reached by a bare prefix such as "0x", which has no digits left once the prefix is dropped.
  if (S.empty())
    return false;
  uint64_t V = 0;
  for (char C : S) {
    unsigned D;
    if (C >= '0' && C <= '9')
      D = C - '0';
    else if (C >= 'a' && C <= 'z')
      D = C - 'a' + 10;
    else if (C >= 'A' && C <= 'Z')
      D = C - 'A' + 10;
    else
      return false;
    // Letters map to 10 and above, so this single test rejects the 8 in "08", a suffix as in "10u"
    // (u counts as 30), and any hex letter in a decimal number.
    if (D >= Radix)
      return false;
    // Tests for overflow before multiplying, since unsigned arithmetic would wrap silently. With
    // radix 10 and V = 1844674407370955161, the digit 5 passes and yields exactly UINT64_MAX; with
    // the digit 6 the limit drops to 1844674407370955160 and the number is rejected.
    if (V > (UINT64_MAX - D) / Radix)
      return false;
    V = V * Radix + D;
  }
  Value = V;
  return true;
}

/// Byte-wise order of header names; a prefix sorts first.
bool compareModuleHeaders(const Module::Header &A, const Module::Header &B) {
  return A.nameAsWritten < B.nameAsWritten;
}

// True for a framework none of whose enclosing modules is a framework. It need not be a top-level
// module: a framework nested in an ordinary module qualifies too, while one nested at any depth
// inside another framework does not.
bool isTopLevelFrameworkWithoutAncestor(const Module *M) {
  if (!M->framework)
    return false;
  for (const Module *P = M->parent; P; P = P->parent)
    if (P->framework)
      return false;
  return true;
}
} // namespace

//===----------------------------------------------------------------------===//
// Entry point
//===----------------------------------------------------------------------===//

bool ModuleMap::parseModuleMapFile(const FileEntry *File, bool IsSystem,
                                   const DirectoryEntry *HomeDir, FileID ID,
                                   unsigned *Offset,
                                   SourceLocation ExternModuleLoc) {
  // A map is parsed at most once, and later requests get the stored result, where true means
  // errors. This early return leaves *Offset untouched and notifies no observer.
  auto Known = parsedMaps.find(File);
  if (Known != parsedMaps.end())
    return Known->second;
  // Recorded before parsing: an extern declaration naming a map that is
  // being parsed (itself, or one further out) then does nothing instead of
  // recursing without end.
  parsedMaps[File] = false;

  // With no file ID supplied, one is created here, and ExternModuleLoc becomes its include
  // location so that diagnostics can be traced back to the extern declaration.
  if (ID.isInvalid()) {
    SrcMgr::ContentCache *Cache =
        sourceManager.getOrCreateContentCache(File, IsSystem);
    ID = sourceManager.createFileID(Cache, ExternModuleLoc,
                                    IsSystem ? SrcMgr::C_System_ModuleMap
                                             : SrcMgr::C_User_ModuleMap);
  }

  bool Invalid = false;
  const ovra::MemoryBuffer *Buffer =
      ID.isValid() ? sourceManager.getBuffer(ID, SourceLocation(), &Invalid)
                   : nullptr;
  if (!Buffer || Invalid) {
    // The failure is stored as well, so an unreadable map is not tried again and keeps answering
    // true.
    parsedMaps[File] = true;
    return true;
  }

  unsigned StartOffset = Offset ? *Offset : 0;
  // An offset past the end is clamped, because the lexer's start pointer must lie within the
  // buffer.
  if (StartOffset > Buffer->getBufferSize())
    StartOffset = static_cast<unsigned>(Buffer->getBufferSize());
  SourceLocation Start =
      sourceManager.getLocForStartOfFile(ID).getLocWithOffset(StartOffset);
  // The lexer receives the true beginning of the buffer as well as the starting pointer, so token
  // locations stay relative to the whole file even when parsing begins partway through.
  Lexer L(sourceManager.getLocForStartOfFile(ID), mapLangOptions,
          Buffer->getBufferStart(), Buffer->getBufferStart() + StartOffset,
          Buffer->getBufferEnd());

  ModuleMapParser Parser(L, sourceManager, target, diagnostics, *this, File,
                         HomeDir, IsSystem);
  // Counts the parses nested inside one another through extern declarations; parseExternModuleDecl
  // compares it with MaxExternDepth before starting another. The increment and decrement must stay
  // paired around the call, or later maps would be refused for a depth that no longer exists.
  ++activeParses;
  bool Result = Parser.parseModuleMapFile();
  --activeParses;
  // The entry is looked up afresh instead of through a saved iterator, since nested extern parses
  // may have added entries to the table in the meantime.
  parsedMaps[File] = Result;

  if (Offset) {
    const MMToken &Tok = Parser.currentToken();
    if (Parser.endedAtPragma())
      *Offset = sourceManager.getFileOffset(Tok.location);
    else
      *Offset = static_cast<unsigned>(Buffer->getBufferSize());
  }

  // Observers are told even if the map had errors. A map reached through an extern declaration is
  // announced before the map that named it, since its parse finishes first.
  for (const auto &Observer : observers)
    Observer->onModuleMapFileRead(Start, *File, IsSystem);
  return Result;
}

//===----------------------------------------------------------------------===//
// Tokens
//===----------------------------------------------------------------------===//

ModuleMapParser::ModuleMapParser(Lexer &L, SourceManager &SM,
                                 const TargetInfo *Target,
                                 DiagnosticsEngine &Diags, ModuleMap &Map,
                                 const FileEntry *MapFile,
                                 const DirectoryEntry *Directory, bool IsSystem)
    : lexer(L), sourceManager(SM), target(Target), diagnostics(Diags),
      moduleMap(Map), mapFile(MapFile), directory(Directory),
      systemMap(IsSystem) {
  // The token is cleared first because consumeToken returns the location of the token it replaces.
  // The call then loads the first token, so every parse method can rely on a current token from
  // the start.
  token.clear();
  consumeToken();
}

// Copies the text into the parser's arena with a terminating NUL, so that a token can refer to it
// after the source buffer is gone.
const char *ModuleMapParser::saveString(ovra::StringRef Text) {
  char *Saved = static_cast<char *>(stringArena.Allocate(Text.size() + 1, 1));
  // An empty reference may carry a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!Text.empty())
    memcpy(Saved, Text.data(), Text.size());
  Saved[Text.size()] = '\0';
  return Saved;
}

// Replaces the current token with the next meaningful one and returns the location of the token
// just left, which lets callers write "SourceLocation Loc = consumeToken()" for a keyword they
// have already recognised. Anything unusable is skipped inside the loop, so the parser never sees
// a token of unknown kind. The old token's text is lost, so callers copy it before calling this.
SourceLocation ModuleMapParser::consumeToken() {
  SourceLocation Result = token.location;

  // Punctuators that stand for themselves.
  static const std::pair<tok::TokenKind, MMToken::TokenKind> Punctuators[] = {
      {tok::l_square, MMToken::LSquare}, {tok::r_square, MMToken::RSquare},
      {tok::l_brace, MMToken::LBrace},   {tok::r_brace, MMToken::RBrace},
      {tok::period, MMToken::Period},    {tok::star, MMToken::Star},
      {tok::exclaim, MMToken::Exclaim},  {tok::comma, MMToken::Comma},
      {tok::eof, MMToken::EndOfFile},
  };
  while (true) {
    token.clear();
    Token Tok;
    lexer.LexFromRawLexer(Tok);
    token.location = Tok.getLocation();
    // End of file is in the table too, so reaching it leaves the loop like any other punctuator.
    for (const auto &P : Punctuators)
      if (Tok.is(P.first)) {
        token.kind = P.second;
        return Result;
      }
    switch (Tok.getKind()) {
    case tok::raw_identifier: {
      ovra::StringRef Text = Tok.getRawIdentifier();
      // Points at the identifier's characters where the lexer holds them, without a copy in the
      // arena; string literals are different and go through saveString.
      token.text = Text.data();
      token.textLength = static_cast<uint32_t>(Text.size());
      token.kind = keywordKind(Text);
      return Result;
    }
    case tok::comment:
      continue;
    case tok::numeric_constant: {
      // The spelling, without any backslash-newline inside the literal.
      std::string Spelling =
          Tok.needsCleaning()
              ? Lexer::getSpelling(Tok, sourceManager, lexer.getLangOpts())
              : std::string(Tok.getLiteralData(), Tok.getLength());
      uint64_t Value;
      // A number that does not convert is reported and then dropped, so the parser sees the
      // following token as though the number had not been written.
      if (!convertInteger(Spelling, Value)) {
        diagnostics.Report(Tok.getLocation(), diag_err_skipping_stray_token);
        mapHasErrors = true;
        continue;
      }
      token.kind = MMToken::IntegerLiteral;
      token.integerValue = Value;
      return Result;
    }
    case tok::hash: {
      // "#pragma tresk module contents" ends the map.
      static const char *const Words[] = {"pragma", "tresk", "module",
                                          "contents"};
      bool Matched = true;
      // Each word must follow on the same line as the '#', and the first mismatch stops the
      // comparison. The words are read with the same lexer and are not put back.
      for (const char *Word : Words) {
        Token Next;
        lexer.LexFromRawLexer(Next);
        if (!Next.is(tok::raw_identifier) || Next.isAtStartOfLine() ||
            Next.getRawIdentifier() != Word) {
          Matched = false;
          break;
        }
      }
      if (Matched) {
        token.kind = MMToken::EndOfFile;
        endedByPragma = true;
        return Result;
      }
      diagnostics.Report(token.location, diag_err_skipping_stray_token);
      mapHasErrors = true;
      continue;
    }
    default:
      break;
    }

    if (tok::isStringLiteral(Tok.getKind())) {
      // User-defined suffixes, as in "abc"_x, have no meaning in a map, so such a literal is
      // reported and skipped as a whole.
      if (Tok.hasUDSuffix()) {
        diagnostics.Report(Tok.getLocation(), diag_err_pp_string_udl);
        mapHasErrors = true;
        continue;
      }
      static const PlainTarget Fallback;
      LangOptions DefaultOpts;
      // Decoding runs with default language options, not the lexer's, so the value of a string
      // does not vary with the language being compiled.
      StringLiteralParser Literal(ovra::ArrayRef<Token>(Tok), sourceManager,
                                  DefaultOpts, target ? *target : Fallback);
      if (Literal.failed)
        continue;
      if (!Literal.getUDSuffix().empty()) {
        diagnostics.Report(Tok.getLocation(), diag_err_pp_string_udl);
        mapHasErrors = true;
        continue;
      }
      ovra::StringRef Str = Literal.GetString();
      token.kind = MMToken::StringLiteral;
      // Literal is local to this block while the token outlives it, so the decoded text has to be
      // copied into the arena.
      token.text = saveString(Str);
      token.textLength = static_cast<uint32_t>(Str.size());
      return Result;
    }

    // Anything not handled above, such as ';' or '(', is reported and passed over, and the loop
    // tries the next token.
    diagnostics.Report(Tok.getLocation(), diag_err_skipping_stray_token);
    mapHasErrors = true;
  }
}

// Expects the current token to be the '}' that matches LBraceLoc. If it is something else, the
// token is left in place for the caller's own loop to deal with, and a note points back at the
// opening brace.
void ModuleMapParser::consumeClosingBrace(SourceLocation LBraceLoc) {
  if (token.is(MMToken::RBrace)) {
    consumeToken();
    return;
  }
  diagnostics.Report(token.location, diag_err_expected_rbrace);
  diagnostics.Report(LBraceLoc, diag_note_matching_lbrace);
  mapHasErrors = true;
}

// Must be called after the opening brace has been consumed. It stops on the matching '}' without
// consuming it, or at the end of the file, so callers still have to step over the brace. For "a {
// b } c }" the depth goes to 1 at the inner '{', back to 0 at the first '}', and the second '}'
// ends the skip.
void ModuleMapParser::skipUntilMatchingBrace() {
  unsigned Depth = 0;
  while (true) {
    switch (token.kind) {
    case MMToken::EndOfFile:
      return;
    case MMToken::LBrace:
      ++Depth;
      break;
    case MMToken::RBrace:
      if (Depth == 0)
        return;
      --Depth;
      break;
    default:
      break;
    }
    consumeToken();
  }
}

// The counterpart for '[': it starts after the opening bracket and stops on the matching ']'
// without consuming it. False means the file ended first. Braces are not treated specially, so a
// missing ']' can carry the skip beyond the current module body.
bool ModuleMapParser::skipUntilMatchingSquare() {
  unsigned Depth = 0;
  while (true) {
    switch (token.kind) {
    case MMToken::EndOfFile:
      return false;
    case MMToken::LSquare:
      ++Depth;
      break;
    case MMToken::RSquare:
      if (Depth == 0)
        return true;
      --Depth;
      break;
    default:
      break;
    }
    consumeToken();
  }
}

//===----------------------------------------------------------------------===//
// Module declarations
//===----------------------------------------------------------------------===//

// map-file -> (module-decl | extern-decl)* EOF
bool ModuleMapParser::parseModuleMapFile() {
  // The loop is sure to advance, because parseModuleDecl consumes at least the keyword that led to
  // it and the default case consumes the stray token. Errors do not stop it: they accumulate in
  // mapHasErrors, so one run can report several problems.
  while (true) {
    switch (token.kind) {
    case MMToken::EndOfFile:
      return mapHasErrors;
    case MMToken::ExplicitKeyword:
    case MMToken::ExternKeyword:
    case MMToken::FrameworkKeyword:
    case MMToken::ModuleKeyword:
      parseModuleDecl();
      break;
    default:
      diagnostics.Report(token.location, diag_err_expected_module_declaration);
      mapHasErrors = true;
      consumeToken();
      break;
    }
  }
}

// module-id -> name ('.' name)*
bool ModuleMapParser::parseModuleId(ModuleNamePath &Id) {
  // Returns true on error, having reported it. For A.B, Id receives two entries, each with its own
  // location for later diagnostics. After a failure Id still holds the components read so far, so
  // "A." followed by '{' returns true with A in the list.
  Id.clear();
  while (true) {
    if (token.is(MMToken::Identifier) || token.is(MMToken::StringLiteral)) {
      Id.push_back({token.getString().str(), token.location});
      consumeToken();
    } else {
      diagnostics.Report(token.location, diag_err_expected_module_name);
      return true;
    }
    if (!token.is(MMToken::Period))
      break;
    consumeToken();
  }
  return false;
}

// module-decl -> 'explicit'? 'framework'? 'module' module-id attrs
//                '{' member* '}'
void ModuleMapParser::parseModuleDecl() {
  // Parses one module, recursing for submodules. moduleBeingParsed names the enclosing module on
  // entry, null at the top level, then the new module while its member methods run. Every exit
  // after it has been changed must restore it, or later members would be attached to the wrong
  // module.
  SourceLocation ExplicitLoc;
  bool Explicit = false;
  bool Framework = false;

  if (token.is(MMToken::ExplicitKeyword)) {
    ExplicitLoc = consumeToken();
    Explicit = true;
  } else if (token.is(MMToken::ExternKeyword)) {
    parseExternModuleDecl();
    return;
  }
  if (token.is(MMToken::FrameworkKeyword)) {
    consumeToken();
    Framework = true;
  }
  if (!token.is(MMToken::ModuleKeyword)) {
    diagnostics.Report(token.location, diag_err_expected_module_declaration);
    consumeToken();
    mapHasErrors = true;
    return;
  }
  consumeToken();

  // A star instead of a name means an inferred module, which has its own grammar and creates no
  // Module here.
  if (token.is(MMToken::Star)) {
    parseInferredModuleDecl(Framework, Explicit);
    return;
  }

  ModuleNamePath Id;
  if (parseModuleId(Id)) {
    mapHasErrors = true;
    return;
  }

  // Inside a body the parent is already known, so only a simple name is accepted there; qualified
  // names belong to the top level.
  if (moduleBeingParsed) {
    if (Id.size() > 1) {
      diagnostics.Report(Id.front().second, diag_err_qualified_module_name)
          << SourceRange(Id.front().second, Id.back().second);
      mapHasErrors = true;
      return;
    }
  } else if (Id.size() == 1 && Explicit) {
    // The stray keyword is reported but parsing goes on without it, so the module's members are
    // still read. A qualified name such as "explicit module A.B" is not affected, since it
    // declares a submodule.
    diagnostics.Report(ExplicitLoc, diag_err_explicit_top_level);
    Explicit = false;
    mapHasErrors = true;
  }

  // Saved because the walk over a qualified name and the body both overwrite moduleBeingParsed.
  Module *PreviousActiveModule = moduleBeingParsed;
  if (Id.size() > 1) {
    // A qualified name adds to a module declared elsewhere.
    moduleBeingParsed = nullptr;
    const Module *TopLevelModule = nullptr;
    // Walks every component but the last. For "module A.B.C" it finds A in the module map, then B
    // beneath A, and leaves C as the name to create with B as its parent. No missing ancestor is
    // created: it is an error.
    for (unsigned I = 0, N = Id.size() - 1; I != N; ++I) {
      Module *Next = moduleBeingParsed
                         ? moduleBeingParsed->findSubmodule(Id[I].first)
                         : moduleMap.findModule(Id[I].first);
      if (!Next) {
        if (I == 0)
          diagnostics.Report(Id[I].second, diag_err_expected_module_name);
        else
          diagnostics.Report(Id[I].second, diag_err_no_module_named)
              << Id[I].first << TopLevelModule->name;
        moduleBeingParsed = PreviousActiveModule;
        mapHasErrors = true;
        return;
      }
      if (I == 0)
        TopLevelModule = Next;
      moduleBeingParsed = Next;
    }
    // The top-level module now also depends on this map, so the map is recorded unless it is the
    // one that contains the module already.
    if (moduleMap.getContainingModuleMapFile(TopLevelModule) != mapFile)
      moduleMap.addAdditionalModuleMapFile(TopLevelModule, mapFile);
  }

  ovra::StringRef ModuleName = Id.back().first;
  SourceLocation ModuleNameLoc = Id.back().second;

  ModuleMap::Attributes Attrs;
  if (parseOptionalAttributes(Attrs)) {
    moduleBeingParsed = PreviousActiveModule;
    return;
  }

  if (!token.is(MMToken::LBrace)) {
    diagnostics.Report(token.location, diag_err_expected_lbrace_module)
        << ModuleName;
    mapHasErrors = true;
    moduleBeingParsed = PreviousActiveModule;
    return;
  }
  SourceLocation LBraceLoc = consumeToken();

  // Nesting is bounded so that the recursion through submodule
  // declarations cannot exhaust the stack.
  if (moduleMap.openModuleBodies >= MaxModuleDepth) {
    // The body is skipped as a unit, including nested modules, so that parsing resumes after its
    // closing brace and the limit gives one error instead of one for each level below.
    diagnostics.Report(ModuleNameLoc, diag::err_mmap_nested_too_deeply);
    skipUntilMatchingBrace();
    if (token.is(MMToken::RBrace))
      consumeToken();
    mapHasErrors = true;
    moduleBeingParsed = PreviousActiveModule;
    return;
  }

  // A module of this name already exists under the same parent. Two top-level cases are accepted
  // and their new body is ignored; anything else is a redefinition.
  if (Module *Existing = moduleBeingParsed
                             ? moduleBeingParsed->findSubmodule(ModuleName)
                             : moduleMap.findModule(ModuleName)) {
    const LangOptions &LangOpts = moduleMap.getLangOpts();
    // An invalid definition location is taken to mean that the module came from a compiled module
    // file and not from a map.
    bool LoadedFromASTFile = Existing->definitionLocation.isInvalid();
    // Covers the map being the main input of the module build itself: the module being built is
    // met again in a different file from the one that defined it first.
    bool ParsedAsMainInput =
        LangOpts.compilingModuleKind == 1 &&
        LangOpts.CurrentModuleName == ModuleName &&
        sourceManager.getFileID(Existing->definitionLocation) !=
            sourceManager.getFileID(ModuleNameLoc);
    if (!moduleBeingParsed && (LoadedFromASTFile || ParsedAsMainInput)) {
      // The first definition stands, so the body is passed over without a redefinition error; only
      // a missing closing brace is reported.
      skipUntilMatchingBrace();
      consumeClosingBrace(LBraceLoc);
      moduleBeingParsed = PreviousActiveModule;
      return;
    }
    diagnostics.Report(ModuleNameLoc, diag_err_redefinition_module)
        << ModuleName;
    diagnostics.Report(Existing->definitionLocation,
                       diag_note_previously_defined);
    // Skipping the second body keeps its members from being merged into the module that already
    // exists.
    skipUntilMatchingBrace();
    if (token.is(MMToken::RBrace))
      consumeToken();
    mapHasErrors = true;
    moduleBeingParsed = PreviousActiveModule;
    return;
  }

  Module *M = moduleMap
                  .findOrCreateModule(ModuleName, moduleBeingParsed, Framework,
                                      Explicit)
                  .first;
  // From here on the member methods act on the new module, since they all reach it through this
  // field.
  moduleBeingParsed = M;
  M->definitionLocation = ModuleNameLoc;
  // Attributes only switch flags on. A flag the module already carries is not cleared when the
  // attribute is absent, and a system map marks each of its modules even without [system].
  if (Attrs.isSystem || systemMap)
    M->systemModule = true;
  if (Attrs.isExternC)
    M->externC = true;
  // A top-level module named Darwin gets this behaviour even if its map does not spell out the
  // attribute.
  if (Attrs.noUndeclaredIncludes || (!M->parent && ModuleName == "Darwin"))
    M->noUndeclaredIncludes = true;
  M->baseDirectory = directory;

  // Has to follow the assignments above, because the check reads the module's definition location
  // and base directory.
  diagnosePrivateModules();

  // The count lives in the module map, not in this parser, so bodies still open in an outer map
  // are included when an extern declaration inside one of them starts another parser.
  ++moduleMap.openModuleBodies;
  bool Done = false;
  do {
    switch (token.kind) {
    // The end of the file also closes the loop; consumeClosingBrace below then reports the missing
    // brace.
    case MMToken::EndOfFile:
    case MMToken::RBrace:
      Done = true;
      break;
    case MMToken::ConfigMacros:
      parseConfigMacros();
      break;
    case MMToken::Conflict:
      parseConflict();
      break;
    case MMToken::ExplicitKeyword:
    case MMToken::ExternKeyword:
    case MMToken::FrameworkKeyword:
    case MMToken::ModuleKeyword:
      parseModuleDecl();
      break;
    case MMToken::ExportKeyword:
      parseExportDecl();
      break;
    case MMToken::ExportAsKeyword:
      parseExportAsDecl();
      break;
    case MMToken::UseKeyword:
      parseUseDecl();
      break;
    case MMToken::RequiresKeyword:
      parseRequiresDecl();
      break;
    case MMToken::TextualKeyword:
    case MMToken::HeaderKeyword:
    case MMToken::ExcludeKeyword:
    case MMToken::PrivateKeyword: {
      // The kind is copied first because the consumeToken call in the argument list replaces the
      // current token.
      MMToken::TokenKind Kind = token.kind;
      parseHeaderDecl(Kind, consumeToken());
      break;
    }
    case MMToken::UmbrellaKeyword: {
      // The word "umbrella" starts two different members, and only the token after it tells a
      // header from a directory.
      SourceLocation UmbrellaLoc = consumeToken();
      if (token.is(MMToken::HeaderKeyword))
        parseHeaderDecl(MMToken::UmbrellaKeyword, UmbrellaLoc);
      else
        parseUmbrellaDirDecl(UmbrellaLoc);
      break;
    }
    case MMToken::LinkKeyword:
      parseLinkDecl();
      break;
    // Consuming the unknown token is what keeps this loop moving.
    default:
      diagnostics.Report(token.location, diag_err_expected_member);
      consumeToken();
      break;
    }
  } while (!Done);
  --moduleMap.openModuleBodies;

  consumeClosingBrace(LBraceLoc);

  // Runs after the body so that written link declarations are known. A single one is enough to
  // turn the inference off.
  if (isTopLevelFrameworkWithoutAncestor(M) && M->linkLibraries.empty())
    inferFrameworkLinkFor(M, directory, sourceManager.getFileManager());

  // If a submodule is unavailable for a reason other than an unmet requirement, the whole
  // top-level module is marked unavailable, and the missing headers are copied up so that they can
  // be found there. An unmet requirement stays local, since a submodule may legitimately not apply
  // to the current configuration.
  if (!M->available && !M->unmetRequirement && M->parent) {
    Module *Top = M->getTopLevelModule();
    Top->markUnavailable(/*UnmetRequirement=*/false);
    for (const auto &Missing : M->missingHeaderDirectives)
      Top->missingHeaderDirectives.push_back(Missing);
  }

  moduleBeingParsed = PreviousActiveModule;
}

// Warns when a module in a private map does not follow the Foo_Private naming, and suggests a
// rename. It compares moduleBeingParsed with the known modules that share its base directory, so
// it must run once that module is fully registered.
void ModuleMapParser::diagnosePrivateModules() {
  // The naming matters only when maps are found implicitly, so explicitly supplied ones are not
  // checked.
  if (!moduleMap.getHeaderSearch().getSettings().implicitModuleMaps)
    return;
  FileID Main = sourceManager.getMainFileID();
  SourceLocation MainStart = Main.isValid()
                                 ? sourceManager.getLocForStartOfFile(Main)
                                 : SourceLocation();
  const DiagnosticIDs &IDs = *diagnostics.getDiagnosticIDs();
  // Turning off either of the two warnings disables the entire check, which also saves the walk
  // over the module table.
  if (IDs.getDiagnosticLevel(diag_warn_private_submodule_in_private_map,
                             MainStart,
                             diagnostics) == DiagnosticIDs::LevelIgnored ||
      IDs.getDiagnosticLevel(diag_warn_private_module_canonical, MainStart,
                             diagnostics) == DiagnosticIDs::LevelIgnored)
    return;
  ovra::StringRef MapName = mapFile->getName();
  if (!MapName.endswith("module.private.modulemap") &&
      !MapName.endswith("module_private.map"))
    return;

  Module *M = moduleBeingParsed;
  std::string FullName = M->getFullModuleName();
  // A snapshot: the walk must not depend on the table's iteration state.
  std::vector<Module *> TopLevel;
  for (const auto &Entry : moduleMap.modules())
    TopLevel.push_back(Entry.second);
  for (Module *E : TopLevel) {
    if (E->baseDirectory != M->baseDirectory)
      continue;
    // Skips a module only if its name is not a prefix of the full name and the full name does not
    // end in "Private" either; one of the two is enough to go on.
    if (!ovra::StringRef(FullName).startswith(E->name) &&
        !ovra::StringRef(FullName).endswith("Private"))
      continue;
    std::string Canonical = E->name + "_Private";
    // The submodule form: for Foo.Private beside Foo, the full name is "Foo.Private" and the
    // suggested replacement is "Foo_Private".
    if (M->parent && M->name == "Private" && !E->parent &&
        E->name == M->parent->name) {
      diagnostics.Report(M->definitionLocation,
                         diag_warn_private_submodule_in_private_map)
          << FullName;
      moduleMap.diagnosePrivateModuleRename(FullName, Canonical, M);
      continue;
    }
    // The top-level form: FooPrivate beside Foo is warned about, whereas Foo_Private equals the
    // canonical name and passes. Comparing the names also keeps a module from being measured
    // against itself.
    if (!M->parent && !E->parent && M->name != E->name &&
        M->name != Canonical) {
      diagnostics.Report(M->definitionLocation,
                         diag_warn_private_module_canonical)
          << M->name;
      moduleMap.diagnosePrivateModuleRename(M->name, Canonical, M);
    }
  }
}

// extern-decl -> 'extern' 'module' module-id string
void ModuleMapParser::parseExternModuleDecl() {
  // Reads the reference and parses the named map on the spot, so its modules are known before the
  // next declaration here is read. The module name must be well formed but is not compared with
  // what the file declares.
  SourceLocation ExternLoc = consumeToken();
  if (!token.is(MMToken::ModuleKeyword)) {
    diagnostics.Report(token.location, diag_err_expected_module_declaration);
    consumeToken();
    mapHasErrors = true;
    return;
  }
  consumeToken();

  ModuleNamePath Id;
  if (parseModuleId(Id)) {
    mapHasErrors = true;
    return;
  }
  if (!token.is(MMToken::StringLiteral)) {
    diagnostics.Report(token.location, diag_err_expected_map_file_name);
    mapHasErrors = true;
    return;
  }
  std::string FileName = token.getString().str();
  consumeToken();

  ovra::SmallString<128> FileNameRef(FileName);
  // A relative name is resolved against this map's home directory and not the process's working
  // directory: with home /inc, "sub/x.map" becomes /inc/sub/x.map.
  if (path::is_relative(FileNameRef)) {
    FileNameRef = directory->getName();
    path::append(FileNameRef, FileName);
  }
  // A map that cannot be found is passed over without a diagnostic.
  if (const FileEntry *File =
          sourceManager.getFileManager().getFile(FileNameRef.str())) {
    // Each extern declaration nests a parse; a long chain of maps must not
    // exhaust the stack.
    if (moduleMap.activeParses >= MaxExternDepth) {
      diagnostics.Report(ExternLoc, diag::err_mmap_extern_too_deep);
      mapHasErrors = true;
      return;
    }
    // The home directory becomes the base for the relative paths inside the named map, so this
    // setting decides whether they are read relative to the including map or to the file's own
    // location.
    const DirectoryEntry *Home =
        moduleMap.getHeaderSearch().getSettings().externMapsUseIncluderDirectory
            ? directory
            : File->getDir();
    // The invalid FileID makes the callee create one with ExternLoc as its include location. The
    // system flag is not inherited from the map being read.
    moduleMap.parseModuleMapFile(File, /*IsSystem=*/false, Home, FileID(),
                                 nullptr, ExternLoc);
  }
}

// inferred -> 'explicit'? 'framework'? 'module' '*' attrs
//             '{' inferred-member* '}'
void ModuleMapParser::parseInferredModuleDecl(bool Framework, bool Explicit) {
  // The same syntax has two effects. Inside a module it marks that module as inferring submodules
  // from its umbrella; at the top level it records that frameworks below this directory may be
  // inferred. No Module is created in either case.
  SourceLocation StarLoc = consumeToken();
  bool Failed = false;

  if (!moduleBeingParsed && !Framework) {
    diagnostics.Report(StarLoc, diag_err_inferred_wildcard_not_allowed);
    Failed = true;
  }

  if (moduleBeingParsed) {
    // Submodules are inferred from what the umbrella covers, so an available module must have
    // declared one earlier in its body. An unavailable module is not held to this.
    if (!Failed && moduleBeingParsed->available &&
        !moduleBeingParsed->getUmbrellaDir().directory) {
      diagnostics.Report(StarLoc, diag_err_inferred_no_umbrella);
      Failed = true;
    }
    if (!Failed && moduleBeingParsed->infersSubmodules) {
      diagnostics.Report(StarLoc, diag_err_redefinition_inferred);
      if (moduleBeingParsed->wildcardSubmoduleLocation.isValid())
        diagnostics.Report(moduleBeingParsed->wildcardSubmoduleLocation,
                           diag_note_previously_defined);
      Failed = true;
    }
    // Reported without setting Failed: the keyword is dropped and the rest of the declaration
    // still counts. "explicit" at the top level is treated the same way below.
    if (Framework) {
      diagnostics.Report(StarLoc, diag_err_inferred_framework_submodule);
      Framework = false;
    }
  } else if (Explicit) {
    diagnostics.Report(StarLoc, diag_err_explicit_inferred_framework);
    Explicit = false;
  }

  // The body of a rejected declaration is skipped so that its members are not mistaken for members
  // of the enclosing module.
  if (Failed) {
    if (token.is(MMToken::LBrace)) {
      consumeToken();
      skipUntilMatchingBrace();
      if (token.is(MMToken::RBrace))
        consumeToken();
    }
    mapHasErrors = true;
    return;
  }

  ModuleMap::Attributes Attrs;
  if (parseOptionalAttributes(Attrs))
    return;

  if (moduleBeingParsed) {
    moduleBeingParsed->infersSubmodules = true;
    moduleBeingParsed->wildcardSubmoduleLocation = StarLoc;
    moduleBeingParsed->inferredSubmodulesExplicit = Explicit;
  } else {
    // The record belongs to the directory, not to this map file, and keeps the attributes for the
    // modules inferred later.
    ModuleMap::InferredDirectory &Record =
        moduleMap.inferredDirectoryFor(directory);
    Record.inferModules = true;
    Record.attributes = Attrs;
    Record.moduleMapFile = mapFile;
  }

  if (!token.is(MMToken::LBrace)) {
    diagnostics.Report(token.location, diag_err_expected_lbrace_inferred);
    mapHasErrors = true;
    return;
  }
  SourceLocation LBraceLoc = consumeToken();

  bool Done = false;
  do {
    switch (token.kind) {
    case MMToken::EndOfFile:
    case MMToken::RBrace:
      Done = true;
      break;
    case MMToken::ExcludeKeyword:
      // Inside a module only "export *" is a valid member, and at the top level only "exclude
      // name" is. The number streamed into the diagnostic tells it which of the two contexts
      // applies.
      if (moduleBeingParsed) {
        diagnostics.Report(token.location, diag_err_expected_exclude_or_export)
            << 1;
        consumeToken();
        break;
      }
      consumeToken();
      if (!token.is(MMToken::Identifier)) {
        // The offending token is left unconsumed, so in "exclude }" the loop still sees the brace
        // that ends the body.
        diagnostics.Report(token.location, diag_err_expected_excluded_name);
        break;
      }
      // Fetched after the token: the record may have moved meanwhile.
      moduleMap.inferredDirectoryFor(directory).excludedNames.push_back(
          token.getString().str());
      consumeToken();
      break;
    case MMToken::ExportKeyword:
      if (!moduleBeingParsed) {
        diagnostics.Report(token.location, diag_err_expected_exclude_or_export)
            << 0;
        consumeToken();
        break;
      }
      consumeToken();
      if (token.is(MMToken::Star))
        moduleBeingParsed->inferredSubmodulesExportAll = true;
      else
        diagnostics.Report(token.location,
                           diag_err_only_star_exported_inferred);
      consumeToken();
      break;
    default:
      diagnostics.Report(token.location, diag_err_expected_exclude_or_export)
          << (moduleBeingParsed ? 1 : 0);
      consumeToken();
      break;
    }
  } while (!Done);

  consumeClosingBrace(LBraceLoc);
}

//===----------------------------------------------------------------------===//
// Members
//===----------------------------------------------------------------------===//

// attrs -> ('[' identifier ']')*
bool ModuleMapParser::parseOptionalAttributes(ModuleMap::Attributes &Attrs) {
  // Accepts any number of bracketed attributes, including none, and returns true if one was
  // malformed, in which case callers give up the declaration. It keeps going after an error where
  // it can, so several bad attributes are reported in one pass.
  bool HadError = false;
  while (token.is(MMToken::LSquare)) {
    SourceLocation LSquareLoc = consumeToken();

    if (!token.is(MMToken::Identifier)) {
      diagnostics.Report(token.location, diag_err_expected_attribute_name);
      // For "[]" the current token is already the ']', so the skip returns at once and the bracket
      // is consumed below.
      if (!skipUntilMatchingSquare())
        return true;
      consumeToken();
      HadError = true;
      continue;
    }

    ovra::StringRef Name = token.getString();
    // An unknown attribute is only warned about and ignored; it does not make the result an error.
    if (Name == "system")
      Attrs.isSystem = true;
    else if (Name == "extern_c")
      Attrs.isExternC = true;
    else if (Name == "exhaustive")
      Attrs.isExhaustive = true;
    else if (Name == "no_undeclared_includes")
      Attrs.noUndeclaredIncludes = true;
    else
      diagnostics.Report(token.location, diag_warn_unknown_attribute) << Name;
    consumeToken();

    // One attribute per bracket: "[system extern_c]" is reported at extern_c, then everything up
    // to the ']' is skipped. Attributes recognised so far stay set in Attrs even though the result
    // is an error.
    if (!token.is(MMToken::RSquare)) {
      diagnostics.Report(token.location, diag_err_expected_rsquare_attribute);
      diagnostics.Report(LSquareLoc, diag_note_matching_lsquare);
      HadError = true;
      if (!skipUntilMatchingSquare())
        return true;
    }
    if (token.is(MMToken::RSquare))
      consumeToken();
  }
  return HadError;
}

// requires -> 'requires' feature (',' feature)*     feature: '!'? identifier
void ModuleMapParser::parseRequiresDecl() {
  // Each feature is applied as soon as it is read, so in "requires a, !b" the module first gets a
  // requirement that a be present and then one that b be absent. If a later item is malformed, the
  // earlier ones remain in force.
  consumeToken();
  Module *M = moduleBeingParsed;
  while (true) {
    bool RequiredState = true;
    if (token.is(MMToken::Exclaim)) {
      RequiredState = false;
      consumeToken();
    }
    if (!token.is(MMToken::Identifier)) {
      diagnostics.Report(token.location, diag_err_expected_feature_name);
      mapHasErrors = true;
      return;
    }
    std::string Feature = token.getString().str();
    consumeToken();

    static const ovra::StringRef IOKitAvc[] = {"IOKit", "avc"};
    static const ovra::StringRef DarwinExcluded[] = {"Darwin", "C", "excluded"};
    static const ovra::StringRef TclPrivate[] = {"Tcl", "Private"};
    // Three specific modules have requirements that are not taken literally. IOKit.avc simply
    // loses its cplusplus requirement, so it is not made unavailable outside C++.
    if (Feature == "cplusplus" && M->fullModuleNameIs(IOKitAvc)) {
      // Ignored for this module.
    } else if (Feature == "excluded" && (M->fullModuleNameIs(DarwinExcluded) ||
                                         M->fullModuleNameIs(TclPrivate))) {
      // For these two the word is not added as a requirement. The module is remembered instead,
      // and parseHeaderDecl and parseUmbrellaDirDecl then treat its headers as textual. They look
      // it up while parsing, so only members after this line of the map are affected.
      excludedRequirementModules.insert(M);
    } else {
      static const PlainTarget Fallback;
      const TargetInfo *T = moduleMap.getTarget();
      // The requirement is checked against the language options and target here, so availability
      // can already change while the body is being read.
      M->addRequirement(Feature, RequiredState, moduleMap.getLangOpts(),
                        T ? *T : Fallback);
    }

    if (!token.is(MMToken::Comma))
      return;
    consumeToken();
  }
}

// header -> ('private' 'textual'? | 'textual' | 'exclude' | 'umbrella')?
//           'header' string header-attrs?
void ModuleMapParser::parseHeaderDecl(MMToken::TokenKind LeadingToken,
                                      SourceLocation LeadingLoc) {
  (void)LeadingLoc;
  // LeadingToken has already been consumed by the caller. For a plain "header" the file name is
  // therefore current; for the other forms the word "header", or "textual" after "private", comes
  // next.
  Module *M = moduleBeingParsed;
  unsigned Role = ModuleMap::NormalHeader;
  // Roles combine as bits: "private textual header" ends up with both, and LeadingToken moves on
  // to "textual" so that the check for the header keyword below works the same for one or two
  // words.
  if (LeadingToken == MMToken::PrivateKeyword) {
    Role |= ModuleMap::PrivateHeader;
    if (token.is(MMToken::TextualKeyword)) {
      LeadingToken = token.kind;
      consumeToken();
    }
  }
  if (LeadingToken == MMToken::TextualKeyword)
    Role |= ModuleMap::TextualHeader;
  // Set earlier by parseRequiresDecl; it makes the header textual whatever word introduced it.
  if (excludedRequirementModules.count(M))
    Role |= ModuleMap::TextualHeader;

  if (LeadingToken != MMToken::HeaderKeyword) {
    if (!token.is(MMToken::HeaderKeyword)) {
      const char *Word = LeadingToken == MMToken::ExcludeKeyword
                             ? "exclude"
                             : LeadingToken == MMToken::PrivateKeyword
                                   ? "private"
                                   : LeadingToken == MMToken::TextualKeyword
                                         ? "textual"
                                         : "umbrella";
      diagnostics.Report(token.location, diag_err_expected_header_name_after)
          << Word;
      return;
    }
    consumeToken();
  }

  if (!token.is(MMToken::StringLiteral)) {
    diagnostics.Report(token.location, diag_err_expected_header_name_after)
        << "header";
    mapHasErrors = true;
    return;
  }

  Module::UnresolvedHeaderDirective Header;
  // The text is copied before consumeToken replaces the token that holds it.
  Header.fileName = token.getString().str();
  Header.fileNameLocation = consumeToken();
  Header.umbrellaHeader = LeadingToken == MMToken::UmbrellaKeyword;
  // Exclusion overrides the role bits, so an excluded header is never converted from them.
  Header.kind = LeadingToken == MMToken::ExcludeKeyword
                    ? Module::HK_Excluded
                    : ModuleMap::headerRoleToKind(
                          static_cast<ModuleMap::ModuleHeaderRole>(Role));

  // A module can have one umbrella, whether header or directory, and the first one declared is
  // kept.
  if (Header.umbrellaHeader && !M->umbrella.empty()) {
    diagnostics.Report(Header.fileNameLocation,
                       diag_err_umbrella_already_covers)
        << M->getFullModuleName();
    mapHasErrors = true;
    return;
  }

  // An optional block of expected file properties, such as "{ size 120 mtime 55 }", in either
  // order. Both are optional, and whatever is absent stays unset in the directive.
  if (token.is(MMToken::LBrace)) {
    SourceLocation LBraceLoc = consumeToken();
    while (!token.is(MMToken::RBrace) && !token.is(MMToken::EndOfFile)) {
      std::string Word = token.getString().str();
      SourceLocation WordLoc = consumeToken();
      if (Word == "size" || Word == "mtime") {
        bool IsSize = Word == "size";
        // A repeated attribute is reported but still read, so the last value wins.
        if (IsSize ? Header.size.hasValue()
                   : Header.modificationTime.hasValue())
          diagnostics.Report(WordLoc, diag_err_header_attribute_repeated)
              << Word;
        if (!token.is(MMToken::IntegerLiteral)) {
          diagnostics.Report(token.location, diag_err_expected_integer_value)
              << Word;
          // Gives up on the rest of the block. The skip stops on its closing brace, which ends the
          // loop, and the header is still added with the attributes read so far.
          skipUntilMatchingBrace();
          continue;
        }
        int64_t Value = static_cast<int64_t>(token.getInteger());
        if (IsSize)
          Header.size = Value;
        else
          Header.modificationTime = Value;
        consumeToken();
        continue;
      }
      diagnostics.Report(WordLoc, diag_err_expected_header_attribute);
      skipUntilMatchingBrace();
    }
    consumeClosingBrace(LBraceLoc);
  }

  // No file lookup happens in this parser: the directive is handed over by name, and the module
  // map takes care of finding the header.
  moduleMap.addUnresolvedHeader(M, std::move(Header));
}

// umbrella-dir -> 'umbrella' string
void ModuleMapParser::parseUmbrellaDirDecl(SourceLocation UmbrellaLoc) {
  // Resolves the directory immediately, unlike a header, and then either makes it the module's
  // umbrella or, for the modules noted in parseRequiresDecl, adds its files one by one.
  Module *M = moduleBeingParsed;
  if (!token.is(MMToken::StringLiteral)) {
    diagnostics.Report(token.location, diag_err_expected_header_name_after)
        << "umbrella";
    mapHasErrors = true;
    return;
  }
  std::string DirName = token.getString().str();
  SourceLocation DirNameLoc = consumeToken();

  if (!M->umbrella.empty()) {
    diagnostics.Report(DirNameLoc, diag_err_umbrella_already_covers)
        << M->getFullModuleName();
    mapHasErrors = true;
    return;
  }

  FileManager &FM = sourceManager.getFileManager();
  const DirectoryEntry *Dir;
  if (path::is_absolute(DirName)) {
    Dir = FM.getDirectory(DirName);
  } else {
    ovra::SmallString<128> PathName(directory->getName());
    path::append(PathName, DirName);
    Dir = FM.getDirectory(PathName.str());
  }
  if (!Dir) {
    // A missing directory is only a warning: the module is kept, but without an umbrella, so a
    // following "module *" in it is refused while the module is available.
    diagnostics.Report(DirNameLoc, diag_warn_umbrella_dir_not_found) << DirName;
    return;
  }

  if (excludedRequirementModules.count(M)) {
    // Every file below the directory becomes a textual header.
    std::vector<Module::Header> Headers;
    std::error_code EC;
    vfs::FileSystem &FS = *FM.getVirtualFileSystem();
    // Descends into subdirectories and stops at the first file system error, keeping what was
    // collected up to then. Entries for which the file manager returns no file are passed over.
    for (vfs::recursive_directory_iterator I(FS, Dir->getName(), EC), E;
         I != E && !EC; I.increment(EC)) {
      if (const FileEntry *File = FM.getFile(I->getName())) {
        Module::Header H;
        H.nameAsWritten = I->getName().str();
        H.file = File;
        Headers.push_back(std::move(H));
      }
    }
    // Directory iteration has no guaranteed order, so sorting by name gives the same header order
    // on each run and machine.
    if (Headers.size() >= 2)
      std::sort(Headers.begin(), Headers.end(), compareModuleHeaders);
    for (auto &H : Headers)
      moduleMap.addHeader(M, std::move(H), ModuleMap::TextualHeader);
    return;
  }

  // A directory may be the umbrella of one module only; otherwise a header below it would have two
  // possible owners. The error names the module that already has it.
  if (Module *Owner = moduleMap.getUmbrellaDirOwner(Dir)) {
    diagnostics.Report(UmbrellaLoc, diag_err_umbrella_already_covers)
        << Owner->getFullModuleName();
    mapHasErrors = true;
    return;
  }
  moduleMap.setUmbrellaDir(M, Dir, DirName);
}

// export -> 'export' ('*' | identifier ('.' identifier)* ('.' '*')?)
void ModuleMapParser::parseExportDecl() {
  // The path and the star are stored separately: "export *" gives an empty path with the wildcard
  // set, "export A.*" gives A with it set, and "export A.B" gives A and B without it. A star
  // always ends the declaration.
  SourceLocation ExportLoc = consumeToken();
  ModuleNamePath ParsedModuleId;
  bool Wildcard = false;
  while (true) {
    if (token.is(MMToken::Identifier)) {
      ParsedModuleId.push_back({token.getString().str(), token.location});
      consumeToken();
      if (token.is(MMToken::Period)) {
        consumeToken();
        continue;
      }
      break;
    }
    if (token.is(MMToken::Star)) {
      Wildcard = true;
      consumeToken();
      break;
    }
    // Also reached when a '.' is followed by neither a name nor a star. Nothing is recorded then,
    // not even the components already read.
    diagnostics.Report(token.location, diag_err_expected_module_name_or_star);
    mapHasErrors = true;
    return;
  }
  Module::UnresolvedExportDecl Decl;
  Decl.exportLocation = ExportLoc;
  Decl.path = std::move(ParsedModuleId);
  Decl.wildcard = Wildcard;
  // The names are stored unresolved, so an export may mention a module that is declared further
  // on.
  moduleBeingParsed->pendingExports.push_back(std::move(Decl));
}

// export-as -> 'export_as' identifier
void ModuleMapParser::parseExportAsDecl() {
  // Names the module through which this one is re-exported. It is valid only at the top level; in
  // a submodule the name is consumed but not stored.
  consumeToken();
  if (!token.is(MMToken::Identifier)) {
    diagnostics.Report(token.location, diag_err_expected_module_name_or_star);
    mapHasErrors = true;
    return;
  }
  Module *M = moduleBeingParsed;
  if (M->parent) {
    diagnostics.Report(token.location, diag_err_only_top_level_reexport);
    consumeToken();
    return;
  }
  std::string Name = token.getString().str();
  // Repeating the same name only draws a warning, while a different one is an error. In both cases
  // the assignment below stores the latest name.
  if (!M->exportAsName.empty()) {
    if (M->exportAsName != Name)
      diagnostics.Report(token.location, diag_err_conflicting_reexport)
          << M->name << M->exportAsName << Name;
    else
      diagnostics.Report(token.location, diag_warn_module_already_reexported)
          << M->name << Name;
  }
  M->exportAsName = Name;
  consumeToken();
}

// use -> 'use' module-id
void ModuleMapParser::parseUseDecl() {
  // The name is parsed before the parent is checked, so its tokens are consumed even when "use" is
  // rejected in a submodule. Like exports, uses stay pending and are not looked up here.
  SourceLocation UseLoc = consumeToken();
  ModuleNamePath ParsedModuleId;
  parseModuleId(ParsedModuleId);
  if (moduleBeingParsed->parent)
    diagnostics.Report(UseLoc, diag_err_use_not_top_level);
  else if (!ParsedModuleId.empty())
    moduleBeingParsed->pendingUses.push_back(std::move(ParsedModuleId));
}

// link -> 'link' 'framework'? string
void ModuleMapParser::parseLinkDecl() {
  // Reads a library name, with "framework" marking it as a framework to link. Even one entry added
  // here prevents parseModuleDecl from inferring a framework link for the module.
  SourceLocation LinkLoc = consumeToken();
  bool IsFramework = false;
  if (token.is(MMToken::FrameworkKeyword)) {
    consumeToken();
    IsFramework = true;
  }
  if (!token.is(MMToken::StringLiteral)) {
    diagnostics.Report(token.location, diag_err_expected_link_name)
        << (IsFramework ? 1 : 0) << SourceRange(LinkLoc, LinkLoc);
    mapHasErrors = true;
    return;
  }
  Module::LinkLibrary L;
  L.library = token.getString().str();
  L.isFrameworkLink = IsFramework;
  consumeToken();
  moduleBeingParsed->linkLibraries.push_back(std::move(L));
}

// config-macros -> 'config_macros' attrs (identifier (',' identifier)*)?
void ModuleMapParser::parseConfigMacros() {
  // Macro names are recorded for top-level modules only. In a submodule the list is still read to
  // its end after the error, so that its names are not reported again as unexpected members.
  SourceLocation ConfigMacrosLoc = consumeToken();
  Module *M = moduleBeingParsed;
  if (M->parent)
    diagnostics.Report(ConfigMacrosLoc, diag_err_configuration_macros_top);
  bool TopLevel = !M->parent;

  ModuleMap::Attributes Attrs;
  if (parseOptionalAttributes(Attrs))
    return;
  if (Attrs.isExhaustive && TopLevel)
    M->exhaustiveConfigMacros = true;

  // The list may be empty, so "config_macros [exhaustive]" alone is valid and sets just the flag.
  if (!token.is(MMToken::Identifier))
    return;
  if (TopLevel)
    M->configMacroNames.push_back(token.getString().str());
  consumeToken();

  // After a comma another name is required; a trailing comma is an error, though the names before
  // it are kept.
  while (token.is(MMToken::Comma)) {
    consumeToken();
    if (!token.is(MMToken::Identifier)) {
      diagnostics.Report(token.location, diag_err_expected_config_macro_name);
      return;
    }
    if (TopLevel)
      M->configMacroNames.push_back(token.getString().str());
    consumeToken();
  }
}

/// The module path written with '.' between the components.
static std::string formatModuleId(const ModuleNamePath &Id) {
  // Joins the components for use in a message, so A, B and C become "A.B.C" and an empty path
  // becomes an empty string.
  std::string Result;
  for (unsigned I = 0, N = Id.size(); I != N; ++I) {
    if (I)
      Result += '.';
    Result += Id[I].first;
  }
  return Result;
}

// conflict -> 'conflict' module-id ',' string
void ModuleMapParser::parseConflict() {
  // Builds the conflict in a local object and attaches it to the module only once the path, the
  // comma and the message have all been read, so an incomplete declaration leaves no trace. In
  // 'conflict A.B, "text"' the path is A.B, which stays unresolved at this point.
  SourceLocation ConflictLoc = consumeToken();
  Module::UnresolvedConflict Conflict;
  if (parseModuleId(Conflict.path))
    return;
  if (!token.is(MMToken::Comma)) {
    diagnostics.Report(token.location, diag_err_expected_comma_after_conflict)
        << SourceRange(ConflictLoc, ConflictLoc);
    return;
  }
  consumeToken();
  if (!token.is(MMToken::StringLiteral)) {
    diagnostics.Report(token.location, diag_err_expected_conflict_message)
        << formatModuleId(Conflict.path);
    return;
  }
  Conflict.message = token.getString().str();
  consumeToken();
  moduleBeingParsed->pendingConflicts.push_back(std::move(Conflict));
}
