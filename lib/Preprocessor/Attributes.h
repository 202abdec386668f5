//===- Attributes.h - Which attribute names the target knows ---*- C++ -*-===//
//
// The attribute-name table behind __has_attribute, __has_declspec_attribute,
// __has_cpp_attribute and __has_c_attribute: fixed lists per syntax form
// (and per scope for the C++ double-bracket form), each row answering 1 or
// a year-month number when its condition on the target and language holds.
// A pure lookup: no state, no allocation.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_PREPROCESSOR_ATTRIBUTES_H
#define TRESK_PREPROCESSOR_ATTRIBUTES_H

namespace tresk {

class IdentifierInfo;
class LangOptions;
class TargetInfo;

/// The syntax forms an attribute can be written in.
enum class AttrSyntax : unsigned {
  AttributeKeywordForm = 0, ///< __attribute__((...))
  DeclspecForm = 1,         ///< __declspec(...)
  SquareBracketForm = 2,    ///< a single-square-bracket list
  CxxDoubleBracketForm = 3, ///< [[...]] in C++, the only form with scopes
  CDoubleBracketForm = 4,   ///< [[...]] in C, no scope
  PragmaForm = 5            ///< pragma spellings
};

/// 0 when Attr is unknown in that form (or scope) or not available for the
/// target and language; otherwise 1 or the row's year-month number. A name
/// written as __name__ (at least four bytes) is looked up as name; the
/// scope is taken as written. Scope may be null; Attr may not.
int hasAttribute(AttrSyntax Syntax, const IdentifierInfo *Scope,
                 const IdentifierInfo *Attr, const TargetInfo &Target,
                 const LangOptions &LangOpts);

} // namespace tresk

#endif // TRESK_PREPROCESSOR_ATTRIBUTES_H
