//===- LangOptions.h - Language dialect switches ---------------*- C++ -*-===//
//
// A plain copyable record of the switches that decide which words are
// keywords and how text is lexed. Lexers keep their own copy; the
// identifier table reads it only while it registers keywords.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_BASIC_LANGOPTIONS_H
#define TRESK_BASIC_LANGOPTIONS_H

#include "System/Triple.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tresk {

class LangOptions {
public:
  // Packed switches, in the order of their bit positions.
  unsigned LangC99 : 1;
  unsigned LangC11 : 1;
  unsigned MicrosoftCompatibility : 1;
  unsigned MicrosoftExtensions : 1;
  unsigned BorlandExtensions : 1;
  unsigned LangCxx : 1;
  unsigned LangCxx11 : 1;
  unsigned LangCxx14 : 1;
  unsigned LangCxx17 : 1;
  unsigned LangCxx2a : 1;
  unsigned LangObjC : 1;
  unsigned LangObjC2 : 1;
  unsigned TrigraphsEnabled : 1;
  unsigned LineCommentsEnabled : 1;
  unsigned BoolKeywords : 1;
  unsigned HalfKeyword : 1;
  unsigned WCharKeyword : 1;
  unsigned MicrosoftDeclSpecKeyword : 1;
  unsigned DollarInIdentifiers : 1;
  unsigned AssemblerPreprocessing : 1;
  unsigned GnuKeywords : 1;
  unsigned DigraphsEnabled : 1;
  unsigned OperatorNameKeywords : 1;
  unsigned AltiVecKeywords : 1;
  unsigned TraditionalPreprocessing : 1;
  unsigned CoroutinesKeywords : 1;
  unsigned ColonColonOutsideCxx : 1;
  unsigned ModulesKeywords : 1;
  unsigned LangOpenCL : 1;
  unsigned LangCuda : 1;
  unsigned ConceptsKeywords : 1;
  unsigned UnknownAnytypeKeyword : 1;
  unsigned EditorPlaceholdersAllowed : 1;
  /// A backslash before a line break is an ordinary character in comments:
  /// a `//` comment ends at that line break and no `*\<newline>/` closes a
  /// block comment (languages without the C line splice).
  unsigned NoLineSplices : 1;

  // Switches only the preprocessor, header search and module maps read.
  // That code also reads several switches above under its own names:
  //   c99Mode = LangC99, c11Mode = LangC11, cxxMode = LangCxx,
  //   cxx11Mode = LangCxx11, cxx14Mode = LangCxx14, cxx17Mode = LangCxx17,
  //   msCompatibility = MicrosoftCompatibility,
  //   msExtensions = MicrosoftExtensions, objC = LangObjC,
  //   objCModernSyntax = LangObjC2, assemblerInput = AssemblerPreprocessing,
  //   traditionalMode = TraditionalPreprocessing, openCL = LangOpenCL,
  //   modulesTsKeywords = ModulesKeywords, altiVec = AltiVecKeywords,
  //   coroutines = CoroutinesKeywords,
  // and runtimeCheckers = RuntimeCheckers, moduleFeatures = ModuleFeatures,
  // currentModuleName = CurrentModuleName,
  // mainFileIsHeader = MainFileIsHeader,
  // currentModuleHeadersTextual = CurrentModuleHeadersTextual (below).
  // All are off by default.
  unsigned gnuExtensions : 1;     ///< GNU mode (not the GNU keywords gate)
  unsigned halfSuffixAllowed : 1; ///< numeric suffix h / H
  unsigned hexFloatAllowed : 1;
  unsigned pascalStringEscape : 1; ///< "\p" starts a Pascal string
  unsigned signedPlainChar : 1;
  unsigned objCAutoRefCount : 1;
  unsigned objCWeakReferences : 1;
  unsigned blocks : 1;
  unsigned zVector : 1;
  unsigned freestanding : 1;
  unsigned gnuInlineAsm : 1;
  unsigned cxxExceptions : 1;
  unsigned rtti : 1;
  unsigned rttiData : 1;
  unsigned bracketAttributesInC : 1; ///< [[...]] attributes in C
  unsigned modulesEnabled : 1;
  unsigned importKeywordWithoutModules : 1;
  unsigned localSubmoduleVisibility : 1;
  unsigned compilingModuleKind : 2; ///< non-zero while building a module
  unsigned declaredUseRequired : 1;
  unsigned declaredUseStrict : 1;

  /// Objective-C runtime kind, read by the feature tables.
  uint32_t objCRuntimeKind = 0;

  /// Compared with 190000000 by the keyword removal rule.
  uint32_t MicrosoftCompatibilityVersion = 0;

  // Members nothing in the system reads; carried with value semantics.
  uint64_t RuntimeCheckers = 0;
  uint8_t ReservedValues[20] = {};
  std::vector<std::string> ModuleFeatures;
  std::vector<std::string> ExcludedBuiltins;
  std::vector<std::string> InstrumentedFiles;
  std::vector<std::string> UninstrumentedFiles;
  std::vector<std::string> CheckerIgnoreFiles;
  std::vector<std::string> CommentBlockCommands;
  std::string ConstantStringClass;
  std::string OverflowHandlerName;
  std::string CurrentModuleName;
  std::string ModuleInterfaceName;
  bool MainFileIsHeader = false;
  bool CurrentModuleHeadersTextual = false;
  std::vector<ovra::Triple> OffloadTargets;

  LangOptions();

  /// The identifier-character rules in force: C11 tables (C11 or C++11),
  /// else C++03 (C++), else C99.
  bool usesC11IdentifierRules() const { return LangC11 || LangCxx11; }
};

} // namespace tresk

#endif // TRESK_BASIC_LANGOPTIONS_H
