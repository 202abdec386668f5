//===- OperatorPrecedence.h - Binary operator precedence -------*- C++ -*-===//
//
// Precedence levels of binary operator tokens (lower binds weaker), for
// callers that weigh expressions by their operators. Stateless.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_BASIC_OPERATORPRECEDENCE_H
#define TRESK_BASIC_OPERATORPRECEDENCE_H

#include "Basic/TokenKinds.h"

namespace tresk {

namespace prec {
enum Level : unsigned {
  NotBinary = 0,
  Comma = 1,
  Assignment = 2,
  Conditional = 3,
  LogicalOr = 4,
  LogicalAnd = 5,
  InclusiveOr = 6,
  ExclusiveOr = 7,
  BitwiseAnd = 8,
  Equality = 9,
  Relational = 10,
  ThreeWay = 11,
  Shift = 12,
  Additive = 13,
  Multiplicative = 14,
  PointerToMember = 15
};
} // namespace prec

using PrecedenceLevel = prec::Level;

/// The level of Kind as a binary operator. GreaterThanIsOperator says
/// whether '>' closes no template argument list here; in C++11 '>>' may
/// close two.
PrecedenceLevel getBinOpPrecedence(tok::TokenKind Kind,
                                   bool GreaterThanIsOperator, bool CXX11);

} // namespace tresk

#endif // TRESK_BASIC_OPERATORPRECEDENCE_H
