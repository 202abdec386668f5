//===- Pragma.h - Pragma operators' text -----------------------*- C++ -*-===//
//
// The pragma entry points (the #pragma directive and the _Pragma and
// __pragma operators) are members of Preprocessor, in Pragma.cpp; they
// hand every pragma to the client's PragmaHandlerTree. This header holds
// what the _Pragma operator does to its string before lexing it.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_PREPROCESSOR_PRAGMA_H
#define TRESK_PREPROCESSOR_PRAGMA_H

#include "Foundation/SmallVector.h"
#include "Foundation/StringRef.h"

namespace tresk {

/// Turns the spelling of a string literal (encoding prefix and quotes
/// included) into the text a _Pragma operator lexes: the prefix goes, a
/// raw string keeps its characters between the parentheses, an ordinary
/// one loses the backslash of every \\ and \" escape; the opening
/// delimiter becomes a space and the closing one a newline. False, with
/// Out untouched, when Spelling is no string literal.
bool destringizePragmaOperand(ovra::StringRef Spelling,
                              ovra::SmallVectorImpl<char> &Out);

} // namespace tresk

#endif // TRESK_PREPROCESSOR_PRAGMA_H
