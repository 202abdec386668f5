//===- OperatorPrecedence.cpp - Binary operator precedence ----------------===//

#include "Basic/OperatorPrecedence.h"

namespace tresk {

// Maps a token to its binding strength with a single switch, so callers can weigh two operators by
// comparing the returned levels. Tokens without a case give prec::NotBinary, which is 0 and so
// below each real level; a parser loop that asks for at least prec::Comma stops there by itself.
PrecedenceLevel getBinOpPrecedence(tok::TokenKind Kind,
                                   bool GreaterThanIsOperator, bool CXX11) {
  switch (Kind) {
  case tok::greater:
    return GreaterThanIsOperator ? prec::Relational : prec::NotBinary;
  case tok::greatergreater:
    // With GreaterThanIsOperator false, C++11 lets this token close two nested template argument
    // lists, as in A<B<int>>, so it is no operator there. Before C++11 it stays a shift.
    return (GreaterThanIsOperator || !CXX11) ? prec::Shift : prec::NotBinary;
  case tok::comma:
    return prec::Comma;
  case tok::equal:
  case tok::starequal:
  case tok::slashequal:
  case tok::percentequal:
  case tok::plusequal:
  case tok::minusequal:
  case tok::lesslessequal:
  case tok::greatergreaterequal:
  case tok::ampequal:
  case tok::caretequal:
  case tok::pipeequal:
    return prec::Assignment;
  case tok::question:
    return prec::Conditional;
  case tok::pipepipe:
    return prec::LogicalOr;
  case tok::caretcaret:
  case tok::ampamp:
    return prec::LogicalAnd;
  case tok::pipe:
    return prec::InclusiveOr;
  case tok::caret:
    return prec::ExclusiveOr;
  case tok::amp:
    return prec::BitwiseAnd;
  case tok::exclaimequal:
  case tok::equalequal:
    return prec::Equality;
  case tok::lessequal:
  case tok::less:
  case tok::greaterequal:
    return prec::Relational;
  case tok::spaceship:
    return prec::ThreeWay;
  case tok::lessless:
    return prec::Shift;
  case tok::plus:
  case tok::minus:
    return prec::Additive;
  case tok::percent:
  case tok::slash:
  case tok::star:
    return prec::Multiplicative;
  case tok::periodstar:
  case tok::arrowstar:
    return prec::PointerToMember;
  default:
    return prec::NotBinary;
  }
}

} // namespace tresk
