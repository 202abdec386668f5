// The token record and its Objective-C keyword helpers.
#include "Lexer/Token.h"
#include "Basic/IdentifierTable.h"

#include "gtest/gtest.h"

#include <type_traits>

using namespace tresk;

namespace {

// Checks the token as a plain value whose data means different things for different kinds: an
// identifier record, literal text or an annotation value. The first test fills a token and expects
// startToken to clear it; the second reuses one token, setting a kind and its matching data in
// turn, and asks for the Objective-C keyword after each change.
TEST(TokenTest, ClearedTokenAndCopies) {
  static_assert(std::is_trivially_copyable<Token>::value,
                "tokens are copied by value");
  Token T;
  T.setKind(tok::comma);
  T.setLength(4);
  T.setLocation(SourceLocation::getFileLoc(9));
  T.setFlag(Token::SpaceBefore);
  T.setLiteralData("x");
  T.startToken();
  EXPECT_TRUE(T.is(tok::unknown));
  EXPECT_EQ(0u, T.getLength());
  EXPECT_EQ(0u, T.getFlags());
  EXPECT_TRUE(T.getLocation().isInvalid());
  EXPECT_EQ(nullptr, T.getRawData());
}

TEST(TokenTest, ObjCKeywordIDs) {
  LangOptions LO;
  LO.LangObjC = LO.LangObjC2 = 1;
  IdentifierTable Table(LO);

  Token T;
  T.setKind(tok::identifier);
  T.setIdentifierInfo(&Table.get("interface"));
  EXPECT_EQ(tok::objc_interface, T.getObjCKeywordID());
  EXPECT_TRUE(T.isObjCAtKeyword(tok::objc_interface));
  EXPECT_FALSE(T.isObjCAtKeyword(tok::objc_end));

  // A builtin ID is no @-keyword; asking for 0 then says yes.
  IdentifierInfo &Builtin = Table.get("__builtin_thing");
  // The record keeps @-keyword and builtin IDs in one field, so the 27 must be told apart from a
  // keyword by its value.
  Builtin.setObjCOrBuiltinID(27);
  T.setIdentifierInfo(&Builtin);
  EXPECT_EQ(tok::objc_not_keyword, T.getObjCKeywordID());
  EXPECT_TRUE(T.isObjCAtKeyword(tok::objc_not_keyword));

  // Literal, eof and annotation tokens never read their data as a record.
  static const char Text[] = "\"interface\"";
  T.setKind(tok::string_literal);
  T.setLiteralData(Text);
  EXPECT_EQ(tok::objc_not_keyword, T.getObjCKeywordID());
  // Unlike the builtin above, a token that is no identifier fails even this question, and so does
  // an identifier without a record below.
  EXPECT_FALSE(T.isObjCAtKeyword(tok::objc_not_keyword));
  EXPECT_EQ(nullptr, T.getIdentifierInfo());
  int Module = 0;
  T.setKind(tok::annot_module_end);
  T.setAnnotationValue(&Module);
  EXPECT_EQ(tok::objc_not_keyword, T.getObjCKeywordID());
  T.setKind(tok::identifier);
  T.setIdentifierInfo(nullptr);
  EXPECT_FALSE(T.isObjCAtKeyword(tok::objc_not_keyword));
}

} // namespace
