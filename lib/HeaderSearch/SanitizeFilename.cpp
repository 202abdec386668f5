//===- SanitizeFilename.cpp - File names as module identifiers ------------===//

#include "HeaderSearch/SanitizeFilename.h"

#include "Basic/CharInfo.h"

#include <algorithm>
#include <vector>

using namespace tresk;

namespace {

/// Every keyword and alias spelling of the keyword table, sorted by
/// (length, bytes); operator words and @-keywords are not in it.
class KeywordSet {
  std::vector<ovra::StringRef> Words;

  static bool less(ovra::StringRef A, ovra::StringRef B) {
    if (A.size() != B.size())
      return A.size() < B.size();
    return A.compare(B) < 0;
  }

public:
  KeywordSet() {
#define KEYWORD(NAME, GATE) Words.push_back(#NAME);
#define KEYWORD_UNDER(NAME, SWITCH) Words.push_back(#NAME);
#define ALIAS(SPELLING, NAME, GATE) Words.push_back(SPELLING);
#include "Basic/TokenKinds.def"
    std::sort(Words.begin(), Words.end(), less);
    // "private" is registered twice.
    Words.erase(std::unique(Words.begin(), Words.end()), Words.end());
  }

  bool contains(ovra::StringRef Word) const {
    auto It = std::lower_bound(Words.begin(), Words.end(), Word, less);
    return It != Words.end() && It->size() == Word.size() && *It == Word;
  }
};

const KeywordSet &keywordSet() {
  static const KeywordSet Set;
  return Set;
}

} // namespace

bool tresk::isModuleNameKeyword(ovra::StringRef Word) {
  return keywordSet().contains(Word);
}

ovra::StringRef
tresk::sanitizeFilenameAsIdentifier(ovra::StringRef Name,
                                    ovra::SmallVectorImpl<char> &Buffer) {
  if (Name.empty())
    return Name;

  bool Valid = isIdentifierHead(Name[0]);
  for (size_t I = 1; Valid && I != Name.size(); ++I)
    Valid = isIdentifierBody(Name[I]);

  ovra::StringRef Result = Name;
  if (!Valid) {
    Buffer.clear();
    if (isDigit(Name[0]))
      Buffer.push_back('_');
    Buffer.reserve(Buffer.size() + Name.size());
    for (char C : Name)
      Buffer.push_back(isIdentifierBody(C) ? C : '_');
    Result = ovra::StringRef(Buffer.data(), Buffer.size());
  }

  // No keyword followed by '_' is a keyword, so this runs at most once.
  while (isModuleNameKeyword(Result)) {
    if (Result.data() != Buffer.data()) {
      Buffer.clear();
      Buffer.append(Result.begin(), Result.end());
    }
    Buffer.push_back('_');
    Result = ovra::StringRef(Buffer.data(), Buffer.size());
  }
  return Result;
}
