//===- LangOptions.cpp - Language dialect switches ------------------------===//

#include "Basic/LangOptions.h"

namespace tresk {

// Gives each packed switch a value, because the bit-fields have no initialisers in the class and
// one left out here would be indeterminate. DollarInIdentifiers and GnuKeywords start at 1 and the
// other switches at 0, so under a fresh record getKeywordStatus reports a word gated by GateGnu
// alone as an extension. A new bit-field needs an entry here, in declaration order.
LangOptions::LangOptions()
    : LangC99(0), LangC11(0), MicrosoftCompatibility(0), MicrosoftExtensions(0),
      BorlandExtensions(0), LangCxx(0), LangCxx11(0), LangCxx14(0),
      LangCxx17(0), LangCxx2a(0), LangObjC(0), LangObjC2(0),
      TrigraphsEnabled(0), LineCommentsEnabled(0), BoolKeywords(0),
      HalfKeyword(0), WCharKeyword(0), MicrosoftDeclSpecKeyword(0),
      DollarInIdentifiers(1), AssemblerPreprocessing(0), GnuKeywords(1),
      DigraphsEnabled(0), OperatorNameKeywords(0), AltiVecKeywords(0),
      TraditionalPreprocessing(0), CoroutinesKeywords(0),
      ColonColonOutsideCxx(0), ModulesKeywords(0), LangOpenCL(0), LangCuda(0),
      ConceptsKeywords(0), UnknownAnytypeKeyword(0),
      EditorPlaceholdersAllowed(0), NoLineSplices(0), gnuExtensions(0),
      halfSuffixAllowed(0), hexFloatAllowed(0), pascalStringEscape(0),
      signedPlainChar(0), objCAutoRefCount(0), objCWeakReferences(0), blocks(0),
      zVector(0), freestanding(0), gnuInlineAsm(0), cxxExceptions(0), rtti(0),
      rttiData(0), bracketAttributesInC(0), modulesEnabled(0),
      importKeywordWithoutModules(0), localSubmoduleVisibility(0),
      compilingModuleKind(0), declaredUseRequired(0), declaredUseStrict(0) {}

} // namespace tresk
