//===- AnnotatedLine.h - The annotated form of an unwrapped line -*- C++ -*-=//
//
// An AnnotatedLine is one unwrapped line of a run with its tokens linked
// into a chain (Prev/Next) and its nested lines built alongside. It is made
// for each line of a run just before annotation and deleted when the run
// has been analysed; nothing may keep a pointer to it afterwards. A line
// owns its ChildLines; the tokens (which also list the child lines nested
// in them, without owning them) belong to the token lexer's arena and
// outlive the line.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_ENGINE_ANNOTATEDLINE_H
#define TRESK_ENGINE_ANNOTATEDLINE_H

#include "Engine/FormatToken.h"
#include "Foundation/ArrayRef.h"
#include "Foundation/SmallVector.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace tresk {
namespace format {

struct UnwrappedLine;

/// The kind of an annotated line, set by the token annotator.
enum class LineKind : uint8_t {
  Invalid = 0,
  Import = 1,
  ObjCDecl = 2,
  ObjCMethodDecl = 3,
  ObjCProperty = 4,
  Other = 5,
  PPDirective = 6,
  VirtualFunctionDecl = 7
};

/// A list of pointers that grows like a vector, in 16 bytes: most lines
/// leave their child lines empty or hold one, which is kept in place of
/// the heap pointer (while the capacity reads zero).
template <typename T> class PointerList {
public:
  PointerList() = default;
  PointerList(const PointerList &) = delete;
  PointerList &operator=(const PointerList &) = delete;
  ~PointerList() {
    if (Capacity)
      std::free(Heap);
  }

  bool empty() const { return Size == 0; }
  size_t size() const { return Size; }
  T **data() { return Capacity ? Heap : &Single; }
  T *const *data() const { return Capacity ? Heap : &Single; }
  T **begin() { return data(); }
  T **end() { return data() + Size; }
  T *const *begin() const { return data(); }
  T *const *end() const { return data() + Size; }
  T *&operator[](size_t I) { return data()[I]; }
  T *operator[](size_t I) const { return data()[I]; }
  T *&back() { return data()[Size - 1]; }
  T *back() const { return data()[Size - 1]; }
  operator ovra::ArrayRef<T *>() const { return {data(), Size}; }

  /// Throws std::bad_alloc as a vector would; the list is then unchanged.
  void push_back(T *Value) {
    if (Size >= room())
      grow(Size + 1);
    data()[Size++] = Value;
  }
  /// Keeps the room.
  void clear() { Size = 0; }
  void assign(T *const *First, T *const *Last) {
    const size_t N = size_t(Last - First);
    if (N > room())
      grow(N);
    if (N)
      std::memmove(data(), First, N * sizeof(T *));
    Size = uint32_t(N);
  }

private:
  size_t room() const { return Capacity ? Capacity : 1; }
  void grow(size_t MinSize) {
    const size_t NewCapacity = std::max(MinSize, 2 * room());
    if (Capacity) {
      void *Grown = std::realloc(Heap, NewCapacity * sizeof(T *));
      if (!Grown)
        throw std::bad_alloc();
      Heap = static_cast<T **>(Grown);
    } else {
      T **Fresh = static_cast<T **>(std::malloc(NewCapacity * sizeof(T *)));
      if (!Fresh)
        throw std::bad_alloc();
      if (Size)
        Fresh[0] = Single;
      Heap = Fresh;
    }
    Capacity = uint32_t(NewCapacity);
  }

  union {
    T **Heap;
    T *Single = nullptr;
  };
  uint32_t Size = 0;
  uint32_t Capacity = 0;
};

class AnnotatedLine {
public:
  /// Links the tokens of \p Line for this run and builds its nested lines.
  /// With \p Tracked, the line and its nested lines are made for a run of
  /// the pass framework, where only this line gives its tokens child lines
  /// and only the annotator gives them layout roles (see
  /// noteLayoutRole).
  /// REQUIRES: Line holds at least one token.
  explicit AnnotatedLine(const UnwrappedLine &Line, bool Tracked = false);
  /// Tells the constructor below that the tokens are linked already.
  struct LinkedTag {};
  /// The same line, where \p Line has no nested lines, its tokens are
  /// linked in its order already (the line was built over them before and
  /// nothing has relinked them since, but the link from its last token and
  /// the one to its first), and none holds child lines: only the ends are
  /// set.
  AnnotatedLine(const UnwrappedLine &Line, bool Tracked, LinkedTag);
  /// The fields a line without nested lines is built from, beside its
  /// tokens.
  struct Fields {
    unsigned Level;
    unsigned FirstStartColumn;
    bool InPPDirective;
    bool MustBeDeclaration;
  };
  /// A tracked line of \p Tokens, which hold no nested lines: links them
  /// for this run. Allocates nothing unless two neighbours lie too far
  /// apart for a link's distance (then the side record keeps the pointer,
  /// and building can throw). REQUIRES: a token at least.
  AnnotatedLine(ovra::ArrayRef<FormatToken *> Tokens, const Fields &F);
  /// The same where the tokens are linked in their order already (see the
  /// LinkedTag constructor above).
  AnnotatedLine(ovra::ArrayRef<FormatToken *> Tokens, const Fields &F,
                LinkedTag);
  /// Tokens that stand one after the other in memory: Count of them from
  /// First on.
  struct AdjacentTokens {
    FormatToken *First;
    size_t Count;
    FormatToken *operator[](size_t I) const {
      return reinterpret_cast<FormatToken *>(
          reinterpret_cast<uintptr_t>(First) + I * sizeof(FormatToken));
    }
  };
  /// The two constructors above for such tokens: their links are near, so
  /// nothing allocates. REQUIRES: a token at least.
  AnnotatedLine(AdjacentTokens Tokens, const Fields &F) noexcept;
  AnnotatedLine(AdjacentTokens Tokens, const Fields &F, LinkedTag) noexcept;
  /// Tells the constructor below to make a line that holds nothing.
  struct EmptyTag {};
  /// A tracked line of \p Tok alone that changes no token: it takes the
  /// arena slot of a line whose building threw, as the arena destroys
  /// every slot it handed out.
  AnnotatedLine(FormatToken &Tok, EmptyTag) noexcept
      : FirstToken(&Tok), LastToken(&Tok), LeadingEmptyLinesAffected(false),
        Settled(false), AnnotationReused(false), MeasurementsChanged(false),
        BreakAllowedBeforeJoin(false), RestAnnotatedApart(false),
        LateBreakRaised(false), IsMultiVarDeclaration(false),
        IndentsAsDirective(false), AnnotationInputsHeld(false), Tracked(true),
        HoldsLayoutRoles(false) {}
  /// Deletes the child lines and clears every token's child lines and
  /// layout role. A tracked line walks its tokens only when it has child
  /// lines or noted a layout role: the others have none, and a walk over
  /// every token of a run costs a cache miss per token.
  ~AnnotatedLine();

  /// Not copyable: owns its child lines, and the tokens point back at it.
  AnnotatedLine(const AnnotatedLine &) = delete;
  AnnotatedLine &operator=(const AnnotatedLine &) = delete;

  /// Records that \p Tok, a token of this line, was given a layout role.
  void noteLayoutRole(FormatToken & /*Tok*/) {
    if (Tracked)
      HoldsLayoutRoles = true;
  }
  /// Whether a token of the line may hold a layout role the line resets.
  bool holdsLayoutRoles() const { return HoldsLayoutRoles; }
  /// The tokens with a layout role from the first to \p Last, the line's
  /// own last token (the joiner may have moved LastToken), into \p Out;
  /// none unless a role was noted or adopted.
  void collectLayoutRoleTokens(FormatToken &Last,
                               ovra::SmallVectorImpl<FormatToken *> &Out) const;
  /// Forgets the roles on the line's tokens: they then outlive the line,
  /// and whoever took them resets them.
  void handOverLayoutRoles() { HoldsLayoutRoles = false; }
  /// The reverse: this line resets the roles of its tokens \p In again.
  void adoptLayoutRoles(ovra::ArrayRef<FormatToken *> In) {
    if (!In.empty())
      HoldsLayoutRoles = true;
  }
  /// Undoes what annotation gave the line itself (kind, declaration flags,
  /// layout roles), before it is annotated again: the annotator only ever
  /// raises the flags, and reads them while it goes.
  void clearAnnotation();

  /// Records the first token's measurements before the line joiner first
  /// changes them, and marks the line as changed.
  void noteJoinerChange();
  /// Takes back what the joiner changed on the tokens from the first one
  /// to \p Last (the line's own last token: the joiner may have moved
  /// LastToken), so that they hold their measurements again.
  /// REQUIRES: MeasurementsChanged.
  void restoreMeasurements(FormatToken &Last);

  FormatToken *FirstToken = nullptr;
  FormatToken *LastToken = nullptr;
  /// Every line nested in a token of this line, in token order; owned.
  PointerList<AnnotatedLine> ChildLines;
  unsigned Level = 0;
  unsigned FirstStartColumn = 0;
  /// See UnwrappedLine::MatchingLineIndex; all ones when none.
  uint64_t MatchingLineIndex = ~uint64_t(0);
  bool InPPDirective = false;
  bool MustBeDeclaration = false;
  bool MightBeFunctionDeclaration = false;
  bool IsAffected = false;
  // Written for every line of every run: a byte of its own costs fewer
  // instructions than a bit of the shared byte below.
  bool ChildrenAffected = false;
  /// Set by the annotator; Invalid until then.
  LineKind Kind = LineKind::Invalid;
  // The flags below share a byte, set by every constructor: a line is made
  // per line of every run, and with the flags above they fill the word
  // before the 32-bit fields.
  bool LeadingEmptyLinesAffected : 1;
  /// Every token of the line is frozen, none is a raw string and none holds
  /// nested lines, so laying it out again records nothing. Set by the line
  /// formatter when it finds so; a later run's line with the same tokens
  /// takes it over (see TokenAnalyzer::process).
  bool Settled : 1;
  /// The tokens still hold what annotation and measurement gave them in the
  /// run before, for this same line; both are skipped (see
  /// TokenAnalyzer::process).
  bool AnnotationReused : 1;
  /// The line joiner changed a token's measurements (merged the line into
  /// the one before it, or closed an empty block with it). What they were
  /// before is kept here and below, so that a later run can take the
  /// change back (restoreMeasurements) and reuse them.
  bool MeasurementsChanged : 1;
  /// Before the joiner's first change: the first token's break permission.
  bool BreakAllowedBeforeJoin : 1;
  /// The line formatter laid out the rest after the leading macro name as
  /// a line of its own, annotated apart: the tokens no longer hold this
  /// line's annotation, and a later run must not reuse it.
  mutable bool RestAnnotatedApart : 1;
  /// Measurement raised a token's required break after it had measured
  /// the token: a new measurement would start from the raised break.
  bool LateBreakRaised : 1;
  bool IsMultiVarDeclaration : 1;
  /// A line of comments alone that goes with the directive after it (see
  /// TokenAnnotator::setCommentLineLevels): it is indented as that
  /// directive is, whatever the indent of its level.
  bool IndentsAsDirective : 1;
  /// Set before layout in a run that keeps lines for the next: whether a
  /// new annotation and measurement would read the line's tokens the same
  /// (TokenAnalyzer::settleAnnotationInputs).
  bool AnnotationInputsHeld : 1;

private:
  bool Tracked : 1;
  /// Of a tracked line: a token of the line may hold a layout role that
  /// the line resets. Roles are few (braced lists), so the line keeps no
  /// list of them: the few lines that hold one walk their tokens.
  bool HoldsLayoutRoles : 1;

public:
  /// Before the line joiner's first change (see MeasurementsChanged): the
  /// first token's spaces, and the width the joiner added to every token's
  /// length from the line start.
  unsigned SpacesBeforeJoin = 0;
  unsigned JoinShift = 0;

private:
  /// Frees the nested lines built so far from \p Line and takes them off
  /// its tokens.
  void releaseChildLines(const UnwrappedLine &Line) noexcept;
  /// Sets the fields a line built from a pooled record takes from it.
  void takeFields(const Fields &F) noexcept;
  /// Resets the layout roles on the line's tokens, if it holds any.
  void releaseLayoutRoles();
};

/// The first token of \p Line that is not a comment, or null.
inline FormatToken *firstNonComment(const AnnotatedLine &Line) {
  FormatToken *Tok = Line.FirstToken;
  if (Tok && Tok->is(tok::comment)) {
    Tok = Tok->Next;
    if (Tok && Tok->is(tok::comment))
      return FormatToken::skipCommentRun(Tok, /*Forward=*/true);
  }
  return Tok;
}

} // namespace format
} // namespace tresk

#endif // TRESK_ENGINE_ANNOTATEDLINE_H
