//===- SourceLocation.cpp - Positions in the source offset space ----------===//

#include "Basic/SourceLocation.h"
#include "Basic/SourceManager.h"

using namespace tresk;

// Resolves a macro location to its expansion point first, so the text names the place of use; a
// set location without a presumed position prints the shorter text.
std::string SourceLocation::printToString(const SourceManager &SM) const {
  if (isInvalid())
    return "<invalid loc>";
  PresumedPosition PLoc = SM.getPresumedLoc(SM.getExpansionLoc(*this));
  if (PLoc.isInvalid())
    return "<invalid>";
  return std::string(PLoc.getFilename()) + ":" +
         std::to_string(PLoc.getLine()) + ":" +
         std::to_string(PLoc.getColumn());
}
