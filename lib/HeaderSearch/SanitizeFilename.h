//===- SanitizeFilename.h - File names as module identifiers ---*- C++ -*-===//
//
// When the module map makes up a module from a file or directory name, the
// name must become an identifier that is no keyword: bytes that cannot
// occur in an identifier become '_', a leading digit gets a '_' before it,
// and a keyword gets one '_' after it. The keyword set is fixed (every
// keyword and keyword spelling of the keyword table, whatever the language
// options, except the C++ operator words and the Objective-C words that are
// keywords only after '@').
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_HEADERSEARCH_SANITIZEFILENAME_H
#define TRESK_HEADERSEARCH_SANITIZEFILENAME_H

#include "Foundation/SmallVector.h"
#include "Foundation/StringRef.h"

namespace tresk {

/// The identifier for Name: Name itself when it is already a valid
/// identifier and no keyword (no copy is made), else the rewritten text in
/// Buffer, which must be empty on entry. The result is valid while both
/// Name's text and Buffer stay unchanged.
ovra::StringRef
sanitizeFilenameAsIdentifier(ovra::StringRef Name,
                             ovra::SmallVectorImpl<char> &Buffer);

/// Whether Word is in the fixed keyword set used above.
bool isModuleNameKeyword(ovra::StringRef Word);

} // namespace tresk

#endif // TRESK_HEADERSEARCH_SANITIZEFILENAME_H
