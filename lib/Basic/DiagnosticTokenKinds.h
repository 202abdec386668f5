//===- DiagnosticTokenKinds.h - Token kinds as diagnostic args -*- C++ -*-===//
//
// Lets a token kind be streamed into a diagnostic as a tagged token-kind
// argument, so consumers can show it by its spelling. Owns nothing.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_BASIC_DIAGNOSTICTOKENKINDS_H
#define TRESK_BASIC_DIAGNOSTICTOKENKINDS_H

#include "Basic/Diagnostic.h"
#include "Basic/TokenKinds.h"

namespace tresk {

inline const DiagnosticBuilder &operator<<(const DiagnosticBuilder &DB,
                                           tok::TokenKind K) {
  DB.AddTaggedVal(static_cast<intptr_t>(K), DiagnosticsEngine::ArgTokenKind);
  return DB;
}

} // namespace tresk

#endif // TRESK_BASIC_DIAGNOSTICTOKENKINDS_H
