//===- PassTokens.h - Token positions the passes share ---------*- C++ -*-===//
//
// Where a format token's text ends, for the passes that edit around whole
// tokens or test the text between two lines; and whether the layout keeps
// the blank lines the sorting passes read as block ends.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_PASSES_PASSTOKENS_H
#define TRESK_PASSES_PASSTOKENS_H

#include "Basic/SourceLocation.h"
#include "Engine/FormatToken.h"
#include "Style/Format.h"

namespace tresk {
namespace format {

/// The location just past the token's text (its whitespace before it, an
/// escaped line break included, is not part of the text).
inline SourceLocation endOfToken(const FormatToken *Tok) {
  return Tok->getStartOfNonWhitespace().getLocWithOffset(int(Tok->Text.size()));
}

/// With no empty line to keep, the layout removes the blank lines between
/// two blocks of includes or using-declarations, and the next run would sort
/// them as one block: the sorters take them as one already.
inline bool layoutDropsBlankLines(const FormatStyle &Style) {
  return Style.MaxEmptyLinesToKeep == 0 && !Style.DisableFormat;
}

} // namespace format
} // namespace tresk

#endif // TRESK_PASSES_PASSTOKENS_H
