//===- FeatureTables.h - Names for the feature-check operators -*- C++ -*-===//
//
// The fixed tables behind __has_feature, __has_extension and __has_builtin:
// rows of (name, condition) whose conditions read only switches of the
// language options and the target's thread-local storage. The operators
// themselves (which read their operand and the diagnostics state) live with
// the builtin macros and call these.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_PREPROCESSOR_FEATURETABLES_H
#define TRESK_PREPROCESSOR_FEATURETABLES_H

#include "Foundation/StringRef.h"

namespace tresk {

class IdentifierInfo;
class LangOptions;
class TargetInfo;

/// The __has_feature answer for Name. A name of four or more bytes written
/// as __name__ is looked up as name; unknown names answer false.
bool hasFeatureName(ovra::StringRef Name, const LangOptions &LangOpts,
                    const TargetInfo &Target);

/// The __has_extension answer: true for a feature; otherwise false when
/// ExtensionSeverity (the severity the diagnostics state gives extensions,
/// a DiagnosticSeverity value) is above warning; otherwise the extension
/// table's answer for the normalised name.
bool hasExtensionName(ovra::StringRef Name, const LangOptions &LangOpts,
                      const TargetInfo &Target, unsigned ExtensionSeverity);

/// The __has_builtin answer: true for an identifier whose keyword/builtin
/// field holds a builtin function, else by its exact spelling.
bool hasBuiltinName(const IdentifierInfo &II, const LangOptions &LangOpts);

} // namespace tresk

#endif // TRESK_PREPROCESSOR_FEATURETABLES_H
