//===- StringExtras.cpp - Tokenising and escaped printing -----------------===//

#include "Foundation/StringExtras.h"

#include "Foundation/SmallVector.h"
#include "Foundation/raw_ostream.h"

using namespace ovra;

// Text helpers without shared state: a case-blind substring search, a tokeniser that SplitString
// runs repeatedly on what getToken leaves over, and two printers that write byte by byte.
size_t ovra::StrInStrNoCase(StringRef s1, StringRef s2) {
  size_t N = s2.size(), M = s1.size();
  // Must come first: M - N + 1 below would wrap in size_t.
  if (N > M)
    return StringRef::npos;
  for (size_t i = 0, e = M - N + 1; i != e; ++i)
    if (s1.substr(i, N).equals_lower(s2))
      return i;
  return StringRef::npos;
}

std::pair<StringRef, StringRef> ovra::getToken(StringRef Source,
                                               StringRef Delimiters) {
  StringRef::size_type Start = Source.find_first_not_of(Delimiters);
  StringRef::size_type End = Source.find_first_of(Delimiters, Start);
  return std::make_pair(Source.slice(Start, End), Source.substr(End));
}

void ovra::SplitString(StringRef Source,
                       SmallVectorImpl<StringRef> &OutFragments,
                       StringRef Delimiters) {
  std::pair<StringRef, StringRef> S = getToken(Source, Delimiters);
  // An empty token means only delimiters, or nothing, remained. With "," as delimiter, "a,,b"
  // gives "a" and rest ",,b", then "b".
  while (!S.first.empty()) {
    OutFragments.push_back(S.first);
    S = getToken(S.second, Delimiters);
  }
}

void ovra::printEscapedString(StringRef Name, raw_ostream &Out) {
  // Unsigned, so C >> 4 stays within 0 to 15 for high bytes: 0xE9 prints as \E9.
  for (unsigned char C : Name) {
    if (C == '\\')
      Out << '\\' << C;
    else if (isPrint(static_cast<char>(C)) && C != '"')
      Out << C;
    else
      Out << '\\' << hexdigit(C >> 4) << hexdigit(C & 0x0F);
  }
}

void ovra::printLowerCase(StringRef String, raw_ostream &Out) {
  for (const char C : String)
    Out << toLower(C);
}
