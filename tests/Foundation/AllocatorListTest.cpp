//===- AllocatorListTest.cpp - Linked list with nodes from an arena -------===//

#include "Foundation/AllocatorList.h"

#include "gtest/gtest.h"

#include <cstdint>
#include <string>
#include <vector>

using namespace ovra;

namespace {

// Live goes up in both constructors and down in the destructor, so it equals the number of Tokens
// alive at that moment. The declared copy constructor and destructor leave the type without an
// implicit move, so moving a Token copies it and is counted too.
struct Token {
  static int Live;
  int Kind;
  std::string Value;
  Token(int Kind, std::string Value) : Kind(Kind), Value(std::move(Value)) {
    ++Live;
  }
  Token(const Token &O) : Kind(O.Kind), Value(O.Value) { ++Live; }
  ~Token() { --Live; }
};
int Token::Live = 0;

std::vector<int> kinds(const AllocatorList<Token> &L) {
  std::vector<int> K;
  for (const Token &T : L)
    K.push_back(T.Kind);
  return K;
}

TEST(AllocatorListTest, CreateLinkAndErase) {
  Token::Live = 0;
  {
    AllocatorList<Token> L;
    Token Proto(1, std::string(30, 'a'));
    auto *N = L.create(Proto);
    // A fresh node is unlinked, 16-byte aligned and holds a copy.
    EXPECT_EQ(N->Prev, nullptr);
    EXPECT_EQ(N->Next, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(N) % 16, 0u);
    EXPECT_EQ(N->V.Value, Proto.Value);
    EXPECT_TRUE(L.empty());
    // The node already holds a live Token, but only linking makes it part of the list.
    L.link(L.end(), N);

    L.push_back(Token(3, "c"));
    L.insert(std::next(L.begin()), Token(2, "b"));
    L.push_front(Token(0, "z"));
    L.emplace_back(4, "d");
    EXPECT_EQ(kinds(L), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(L.size(), 5u);
    EXPECT_EQ(L.back().Kind, 4);
    // Five elements plus Proto; the temporaries passed in died at the end of their own statements.
    EXPECT_EQ(Token::Live, 6);

    // Removal destroys the element at once.
    auto It = L.erase(std::next(L.begin(), 2));
    EXPECT_EQ(It->Kind, 3);
    EXPECT_EQ(Token::Live, 5);
    L.pop_front();
    L.pop_back();
    EXPECT_EQ(kinds(L), (std::vector<int>{1, 3}));
    EXPECT_EQ(Token::Live, 3);

    // The copy has to be taken before the move, which leaves L empty.
    AllocatorList<Token> Copy(L);
    AllocatorList<Token> Moved(std::move(L));
    EXPECT_TRUE(L.empty());
    EXPECT_EQ(kinds(Moved), (std::vector<int>{1, 3}));
    EXPECT_EQ(kinds(Copy), (std::vector<int>{1, 3}));
    // Assigning to the moved-from list and then appending shows that it can be filled again.
    L = std::move(Moved);
    EXPECT_EQ(kinds(L), (std::vector<int>{1, 3}));
    L.push_back(Token(9, "after move"));
    EXPECT_EQ(kinds(L), (std::vector<int>{1, 3, 9}));

    Copy.clear();
    EXPECT_TRUE(Copy.empty());
    L.resetAlloc();
    EXPECT_TRUE(L.empty());
    EXPECT_EQ(Token::Live, 1); // Proto
  }
  EXPECT_EQ(Token::Live, 0);
}

} // end anonymous namespace
