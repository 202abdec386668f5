//===- MacroInfo.h - Macro definitions, history entries, arguments -*- C++
//-*-===//
//
// MacroInfo is one #define; MacroDirective one entry of a name's macro
// history (define, undefine, visibility), chained to the older entry;
// ModuleMacro a definition exported by a module; MacroArgs the actual
// arguments of one function-like macro invocation. All but MacroArgs live
// in the preprocessor's arena and are never freed one by one.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_PREPROCESSOR_MACROINFO_H
#define TRESK_PREPROCESSOR_MACROINFO_H

#include "Basic/SourceLocation.h"
#include "Foundation/ArrayRef.h"
#include "Foundation/FoldingSet.h"
#include "Foundation/SmallVector.h"
#include "Lexer/Token.h"

#include <cstdint>
#include <vector>

namespace tresk {

class IdentifierInfo;
class Module;
class Preprocessor;
class SourceManager;

class MacroInfo {
public:
  enum : uint16_t {
    lengthCached = 0x001,
    functionStyle = 0x002,
    stdVariadic = 0x004,
    namedVariadic = 0x008,
    builtin = 0x010,
    commaPasting = 0x020,
    expanding = 0x040,
    referenced = 0x080,
    redefinitionSilent = 0x100,
    reportIfUnused = 0x200,
    headerGuard = 0x400
  };

  SourceLocation defineLoc;
  SourceLocation lastLoc;
  IdentifierInfo **parameterNames = nullptr;
  uint32_t parameterCount = 0;
  ovra::SmallVector<Token, 8> bodyTokens;
  uint32_t bodyLengthCache;
  uint16_t flags = 0;

  explicit MacroInfo(SourceLocation DefLoc) : defineLoc(DefLoc) {}

  bool has(uint16_t F) const { return (flags & F) != 0; }
  void set(uint16_t F, bool V = true) {
    flags = V ? uint16_t(flags | F) : uint16_t(flags & ~F);
  }
  bool isFunctionLike() const { return has(functionStyle); }
  bool isObjectLike() const { return !has(functionStyle); }
  bool isVariadic() const { return has(stdVariadic) || has(namedVariadic); }
  bool isEnabled() const { return !has(expanding); }

  ovra::ArrayRef<IdentifierInfo *> params() const {
    return ovra::ArrayRef<IdentifierInfo *>(parameterNames, parameterCount);
  }
  /// Index of II among the parameters, or -1.
  int getParameterNum(const IdentifierInfo *II) const {
    for (uint32_t I = 0; I != parameterCount; ++I)
      if (parameterNames[I] == II)
        return static_cast<int>(I);
    return -1;
  }

  unsigned getDefinitionLength(const SourceManager &SM) {
    return has(lengthCached) ? bodyLengthCache : getDefinitionLengthSlow(SM);
  }
  unsigned getDefinitionLengthSlow(const SourceManager &SM);

  bool isIdenticalTo(const MacroInfo &Other, const Preprocessor &PP,
                     bool Syntactic) const;
};

class MacroDirective {
public:
  enum Kind : uint8_t { MD_Define, MD_Undefine, MD_Visibility };

  MacroDirective *older = nullptr;
  SourceLocation directiveLoc;
  Kind kind;
  /// Define entries: the public flag; visibility entries: public or private.
  bool visibleOutside = true;
  /// Define entries only.
  MacroInfo *info = nullptr;

  MacroDirective(Kind K, SourceLocation Loc) : directiveLoc(Loc), kind(K) {}

  struct ResolvedDefinition {
    MacroDirective *define = nullptr;
    SourceLocation undefLoc;
    bool isPublic = true;

    bool isDefined() const { return define && undefLoc.isInvalid(); }
    MacroInfo *getMacroInfo() const { return define ? define->info : nullptr; }
  };

  ResolvedDefinition getDefinition();
};

/// A module's export of a name. The folding-set link (the first word) keys
/// it by owner, then name.
class ModuleMacro : public ovra::FoldingSetNode {
public:
  IdentifierInfo *name;
  MacroInfo *definition;
  Module *owner;
  uint32_t overriddenByCount = 0;
  uint32_t overrideCount = 0;
  ModuleMacro **overrides = nullptr;

  static ModuleMacro *create(Preprocessor &PP, Module *Owner,
                             IdentifierInfo *Name, MacroInfo *Definition,
                             ovra::ArrayRef<ModuleMacro *> Overrides);

  /// Null when the module exports an undefinition.
  MacroInfo *getMacroInfo() const { return definition; }
  ovra::ArrayRef<ModuleMacro *> getOverriddenMacros() const {
    return ovra::ArrayRef<ModuleMacro *>(overrides, overrideCount);
  }
  void Profile(ovra::FoldingSetNodeID &ID) const { Profile(ID, owner, name); }
  static void Profile(ovra::FoldingSetNodeID &ID, const Module *Owner,
                      const IdentifierInfo *Name) {
    ID.AddPointer(Owner);
    ID.AddPointer(Name);
  }

private:
  ModuleMacro(Module *Owner, IdentifierInfo *Name, MacroInfo *Definition)
      : name(Name), definition(Definition), owner(Owner) {}
};

/// The actual arguments of one invocation; each argument's tokens are
/// closed by an eof token.
class MacroArgs {
public:
  uint32_t tokenCount = 0;
  bool variadicOmitted = false;
  std::vector<std::vector<Token>> expandedArgs;
  std::vector<Token> stringizedArgs;
  MacroArgs *nextFree = nullptr;
  uint32_t argumentCount = 0;
  /// Index of each argument's first token, so that finding an argument
  /// does not walk the ones before it.
  std::vector<uint32_t> argStarts;

  static MacroArgs *create(const MacroInfo *MI, ovra::ArrayRef<Token> Toks,
                           bool VariadicOmitted, Preprocessor &PP);
  void destroy(Preprocessor &PP);
  /// Frees the record for good (the preprocessor's destructor).
  void release();

  const Token *tokens() const {
    return reinterpret_cast<const Token *>(this + 1);
  }
  static unsigned getArgLength(const Token *ArgPtr);
  const Token *getUnexpArgument(unsigned Arg) const;
  bool invokedWithVariadicArgument(const MacroInfo *MI) const;
  bool ArgNeedsPreexpansion(const Token *ArgTok, Preprocessor &PP) const;
  const std::vector<Token> &getPreExpArgument(unsigned Arg, Preprocessor &PP);
  static Token StringifyArgument(const Token *ArgToks, Preprocessor &PP,
                                 bool Charify, SourceLocation ExpansionStart,
                                 SourceLocation ExpansionEnd);
  const Token &getStringifiedArgument(unsigned Arg, Preprocessor &PP,
                                      SourceLocation ExpansionStart,
                                      SourceLocation ExpansionEnd);

private:
  MacroArgs() = default;
  Token *tokensMutable() { return reinterpret_cast<Token *>(this + 1); }
};

} // namespace tresk

#endif // TRESK_PREPROCESSOR_MACROINFO_H
