//===- PassTokens.h - Token positions the passes share ---------*- C++ -*-===//
//
// Where a format token's text ends, for the passes that edit around whole
// tokens or test the text between two lines.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_PASSES_PASSTOKENS_H
#define TRESK_PASSES_PASSTOKENS_H

#include "Basic/SourceLocation.h"
#include "Engine/FormatToken.h"

namespace tresk {
namespace format {

/// The location just past the token's text (its whitespace before it, an
/// escaped line break included, is not part of the text).
inline SourceLocation endOfToken(const FormatToken *Tok) {
  return Tok->getStartOfNonWhitespace().getLocWithOffset(int(Tok->Text.size()));
}

} // namespace format
} // namespace tresk

#endif // TRESK_PASSES_PASSTOKENS_H
