//===- Replacement.h - Text edits and conflict-free edit sets --*- C++ -*-===//
//
// Replacement is one edit of one file (path, offset, length, new text) in
// offsets of the unedited text; Replacements is the ordered, conflict-free
// set of edits of one file, with merging of sets applied one after the
// other and the mapping of positions and ranges through a set. All are
// plain values that own their strings.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_EDITS_REPLACEMENT_H
#define TRESK_EDITS_REPLACEMENT_H

#include "Basic/SourceLocation.h"
#include "Foundation/Error.h"
#include "Foundation/Optional.h"
#include "Foundation/StringRef.h"

#include <cstddef>
#include <iterator>
#include <new>
#include <string>
#include <system_error>
#include <vector>

namespace tresk {

class LangOptions;
class Rewriter;
class SourceManager;

namespace tooling {

/// A byte range: an offset and a length.
class Range {
public:
  Range() = default;
  Range(unsigned Offset, unsigned Length) : Offset(Offset), Length(Length) {}

  unsigned getOffset() const { return Offset; }
  unsigned getLength() const { return Length; }

  /// Whether the ranges share a byte; touching ranges do not, and an empty
  /// range overlaps only a range it lies strictly inside.
  bool overlapsWith(Range RHS) const {
    return Offset + Length > RHS.Offset && Offset < RHS.Offset + RHS.Length;
  }
  /// Whether RHS lies within this range.
  bool contains(Range RHS) const {
    return RHS.Offset >= Offset &&
           (RHS.Offset + RHS.Length) <= (Offset + Length);
  }

  bool operator==(const Range &RHS) const {
    return Offset == RHS.Offset && Length == RHS.Length;
  }
  bool operator!=(const Range &RHS) const { return !(*this == RHS); }

  unsigned Offset = 0;
  unsigned Length = 0;
};

/// One edit: Length bytes at Offset of the unedited text of FilePath are
/// replaced by ReplacementText. An empty path makes it inapplicable.
class Replacement {
public:
  /// An offset outside every text; add() takes it without any check.
  static constexpr unsigned InvalidOffset = 4294967295u;

  Replacement() = default;
  Replacement(ovra::StringRef FilePath, unsigned Offset, unsigned Length,
              ovra::StringRef ReplacementText);
  /// At a location: the path is the name of the file behind it, empty when
  /// there is none.
  Replacement(const SourceManager &Sources, SourceLocation Start,
              unsigned Length, ovra::StringRef ReplacementText);
  /// Over a character or token range; the last token of a token range is
  /// measured by the raw lexer. Ends in two files give the length
  /// 4294967295.
  Replacement(const SourceManager &Sources, const CharSourceRange &Range,
              ovra::StringRef ReplacementText, const LangOptions &LangOpts);

  bool isApplicable() const { return !FilePath.empty(); }

  ovra::StringRef getFilePath() const { return FilePath; }
  unsigned getOffset() const { return Offset; }
  unsigned getLength() const { return Length; }
  ovra::StringRef getReplacementText() const { return ReplacementText; }

  /// Applies this edit through a rewriter; true when applied.
  bool apply(Rewriter &Rewrite) const;

  /// "<path>: <offset>:+<length>:\"<text>\"", the text unescaped.
  std::string toString() const;

private:
  void setFromSourceLocation(const SourceManager &Sources, SourceLocation Start,
                             unsigned Length, ovra::StringRef ReplacementText);
  void setFromSourceRange(const SourceManager &Sources,
                          const CharSourceRange &Range,
                          ovra::StringRef ReplacementText,
                          const LangOptions &LangOpts);

  std::string FilePath;
  unsigned Offset = 0;
  unsigned Length = 0;
  std::string ReplacementText;
};

/// Order: offset, length, path, then text (bytes as unsigned). Within one
/// file an insertion sorts before a replacement at the same offset.
bool operator<(const Replacement &LHS, const Replacement &RHS);
bool operator==(const Replacement &LHS, const Replacement &RHS);
inline bool operator!=(const Replacement &LHS, const Replacement &RHS) {
  return !(LHS == RHS);
}

/// The kinds of ReplacementError, with their stored values.
enum class replacement_error {
  fail_to_apply = 0,
  wrong_file_path = 1,
  overlap_conflict = 2,
  insert_conflict = 3,
};

/// The error of an edit that could not be added or applied.
class ReplacementError : public ovra::ErrorInfo<ReplacementError> {
public:
  static char ID;

  ReplacementError(replacement_error Err, Replacement Existing)
      : Kind(Err), ExistingReplacement(std::move(Existing)) {}
  ReplacementError(replacement_error Err, Replacement New, Replacement Existing)
      : Kind(Err), NewReplacement(std::move(New)),
        ExistingReplacement(std::move(Existing)) {}

  /// The kind's text, then "\nNew replacement: " and "\nExisting
  /// replacement: " with the replacements that are present.
  std::string message() const override;
  void log(ovra::raw_ostream &OS) const override;
  std::error_code convertToErrorCode() const override {
    return ovra::inconvertibleErrorCode();
  }

  replacement_error get() const { return Kind; }
  const ovra::Optional<Replacement> &getNewReplacement() const {
    return NewReplacement;
  }
  const ovra::Optional<Replacement> &getExistingReplacement() const {
    return ExistingReplacement;
  }

private:
  replacement_error Kind;
  ovra::Optional<Replacement> NewReplacement;
  ovra::Optional<Replacement> ExistingReplacement;
};

/// The sorted, duplicate-free storage of a Replacements. The edits live in
/// blocks where they never move; the order is a list of chunks of at most
/// ChunkSize entries (an edit and its offset). An edit added at the end
/// moves nothing and one added in the middle moves part of one chunk's
/// entries, so merging a later run's edits one by one between a set's edits
/// stays linear. Adding or taking out edits invalidates iterators.
class ReplacementList {
public:
  // The edit's place is kept beside it: walks and searches over the order
  // read the edits themselves only where two share a place.
  struct Entry {
    Replacement *R;
    unsigned Offset;
    unsigned Length;
  };
  /// A header followed by Capacity entries, Size of them in use.
  struct Chunk {
    unsigned Size;
    unsigned Capacity;
    Entry *entries() { return reinterpret_cast<Entry *>(this + 1); }
    const Entry *entries() const {
      return reinterpret_cast<const Entry *>(this + 1);
    }
    const Entry &back() const { return entries()[Size - 1]; }
  };
  static constexpr unsigned ChunkSize = 128;

  class const_iterator {
  public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = Replacement;
    using difference_type = std::ptrdiff_t;
    using pointer = const Replacement *;
    using reference = const Replacement &;

    const_iterator() = default;

    reference operator*() const { return *(*C)->entries()[I].R; }
    pointer operator->() const { return (*C)->entries()[I].R; }
    /// The edit's offset and length, read without reaching the edit.
    unsigned offset() const { return (*C)->entries()[I].Offset; }
    unsigned length() const { return (*C)->entries()[I].Length; }
    const_iterator &operator++() {
      if (++I == (*C)->Size) {
        ++C;
        I = 0;
      }
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator Old = *this;
      ++*this;
      return Old;
    }
    const_iterator &operator--() {
      if (I == 0) {
        --C;
        I = (*C)->Size;
      }
      --I;
      return *this;
    }
    const_iterator operator--(int) {
      const_iterator Old = *this;
      --*this;
      return Old;
    }
    bool operator==(const const_iterator &RHS) const {
      return C == RHS.C && I == RHS.I;
    }
    bool operator!=(const const_iterator &RHS) const { return !(*this == RHS); }

  private:
    friend class ReplacementList;
    const_iterator(Chunk *const *C, unsigned I) : C(C), I(I) {}

    // Never an empty chunk; the end is one past the last chunk, at 0.
    Chunk *const *C = nullptr;
    unsigned I = 0;
  };

  ReplacementList() = default;
  ReplacementList(const ReplacementList &RHS);
  ReplacementList(ReplacementList &&RHS) noexcept;
  ReplacementList &operator=(const ReplacementList &RHS);
  ReplacementList &operator=(ReplacementList &&RHS) noexcept;
  ~ReplacementList() { release(); }

  const_iterator begin() const { return const_iterator(Chunks.data(), 0); }
  const_iterator end() const {
    return const_iterator(Chunks.data() + Chunks.size(), 0);
  }
  unsigned size() const { return Count; }
  bool empty() const { return Count == 0; }
  void clear();

  const Replacement &front() const { return *Chunks.front()->entries()->R; }
  unsigned lastOffset() const { return Chunks.back()->back().Offset; }

  /// The first edit at or after Offset. Looks first where the last edit
  /// went, as edits mostly come in order.
  const_iterator lowerBound(unsigned Offset);

  /// Adds R where it sorts, unless an equal edit is there; Hint is where
  /// it most likely goes (checked, so a wrong one only costs a search).
  template <typename ReplacementT>
  void insert(const_iterator Hint, ReplacementT &&R) {
    // Mostly an edit after the last one, which goes to the end at once.
    if (Hint == end() && (Count == 0 || lastOffset() < R.getOffset())) {
      Replacement *Slot =
          new (allocateSlot()) Replacement(std::forward<ReplacementT>(R));
      Chunk *Last = Count ? Chunks.back() : nullptr;
      if (!Last || Last->Size == Last->Capacity) {
        insertAt(Chunks.size(), 0, Slot);
        return;
      }
      Last->entries()[Last->Size++] = {Slot, Slot->getOffset(),
                                       Slot->getLength()};
      Finger = Chunks.size() - 1;
      ++Count;
      return;
    }
    size_t ChunkIndex, Pos;
    if (!findPlace(Hint, R, ChunkIndex, Pos))
      return;
    Replacement *Slot =
        new (allocateSlot()) Replacement(std::forward<ReplacementT>(R));
    insertAt(ChunkIndex, Pos, Slot);
  }
  template <typename ReplacementT> void insert(ReplacementT &&R) {
    insert(end(), std::forward<ReplacementT>(R));
  }

  /// Takes out [First, Last).
  void erase(const_iterator First, const_iterator Last);

  /// Puts the edits of With in the place of [First, Last), a run of one
  /// edit or more, where they must sort. Running out of memory leaves the
  /// list as it was.
  void replace(const_iterator First, const_iterator Last,
               const ReplacementList &With);

  /// Puts R in the place of the edit at I, which has R's offset and length.
  void assign(const_iterator I, Replacement &&R) noexcept {
    *(*I.C)->entries()[I.I].R = std::move(R);
  }

  bool operator==(const ReplacementList &RHS) const;

private:
  size_t indexOf(const_iterator I) const { return size_t(I.C - Chunks.data()); }
  /// Where R goes, or false when an equal edit is there already.
  bool findPlace(const_iterator Hint, const Replacement &R, size_t &ChunkIndex,
                 size_t &Pos) const;
  void *allocateSlot();
  /// Puts the edit made in Slot into the order; when that runs out of
  /// memory, the edit is destroyed and the slot freed.
  void insertAt(size_t ChunkIndex, size_t Pos, Replacement *Slot);
  void placeAt(size_t ChunkIndex, size_t Pos, Replacement *Slot);
  static Chunk *newChunk(unsigned Capacity);
  void release();
  void takeFrom(ReplacementList &RHS) noexcept;

  std::vector<Chunk *> Chunks;
  unsigned Count = 0;
  // The chunk the last edit went to.
  size_t Finger = 0;
  // The blocks the edits live in; slots of edits taken out are reused.
  std::vector<void *> Blocks;
  Replacement *NextSlot = nullptr;
  Replacement *BlockEnd = nullptr;
  std::vector<void *> FreeSlots;
};

/// The ordered, conflict-free edits of one file. All elements carry the
/// first element's path, no two overlap and each offset has at most one
/// insertion (elements at InvalidOffset are exempt from the last two).
class Replacements {
  using ReplacementsImpl = ReplacementList;

public:
  using const_iterator = ReplacementsImpl::const_iterator;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  Replacements() = default;
  explicit Replacements(const Replacement &R) { Replaces.insert(R); }

  /// Adds R, merging it with overlapping edits when the order in which
  /// they apply makes no difference. On error the set is unchanged.
  ovra::Error add(const Replacement &R);
  /// As above, moving R into the set.
  ovra::Error add(Replacement &&R);

  /// The edits on the unedited text that give the same result as applying
  /// this set and then Replaces, whose offsets refer to this set's result.
  Replacements merge(const Replacements &Replaces) const;

  /// The ranges this set's edits cover in the text after it, joined where
  /// they overlap or touch.
  std::vector<Range> getAffectedRanges() const;

  /// Position in the unedited text -> position in the text after the set.
  unsigned getShiftedCodePosition(unsigned Position) const;

  /// R carried into the text after this set.
  Replacement getReplacementInChangedCode(const Replacement &R) const;

  unsigned size() const { return static_cast<unsigned>(Replaces.size()); }
  bool empty() const { return Replaces.empty(); }
  void clear() { Replaces.clear(); }

  const_iterator begin() const { return Replaces.begin(); }
  const_iterator end() const { return Replaces.end(); }
  const_reverse_iterator rbegin() const {
    return const_reverse_iterator(Replaces.end());
  }
  const_reverse_iterator rend() const {
    return const_reverse_iterator(Replaces.begin());
  }

  bool operator==(const Replacements &RHS) const {
    return Replaces == RHS.Replaces;
  }
  bool operator!=(const Replacements &RHS) const { return !(*this == RHS); }

private:
  template <typename Iter> Replacements(Iter Begin, Iter End) {
    for (; Begin != End; ++Begin)
      Replaces.insert(*Begin);
  }

  template <typename ReplacementT> ovra::Error addImpl(ReplacementT &&R);
  /// Joins R with the insertion at I, at R's offset, when their order does
  /// not matter.
  ovra::Error joinInsertion(const_iterator I, const Replacement &R);

  /// Adjacent and overlapping edits joined into one.
  Replacements getCanonicalReplacements() const;

  /// This set (the edits R overlaps) with R, when applying R before or
  /// after them gives the same text; else overlap_conflict.
  ovra::ValueOrError<Replacements>
  mergeIfOrderIndependent(const Replacement &R) const;

  ReplacementsImpl Replaces;
};

/// Applies every edit through a rewriter, last first so earlier offsets
/// stay valid; an edit without a path fails but the walk goes on. True when
/// every edit was applied.
bool applyAllReplacements(const Replacements &Replaces, Rewriter &Rewrite);

/// Code after Replaces, or a fail_to_apply error naming the first edit that
/// could not be applied (one reaching past the end of Code among them).
ovra::ValueOrError<std::string>
applyAllReplacements(ovra::StringRef Code, const Replacements &Replaces);

/// Whether every edit lies within a text of CodeSize bytes and after the
/// text the edit before it replaced. Of two edits at one offset a set puts
/// the insertion first, where applying the last edit first puts it too, so
/// the edited text is then the unedited one with each edit's range swapped
/// for its text, in one walk (writeAppliedInOrder). Paths are not looked
/// at.
bool appliesInOrder(const Replacements &Replaces, size_t CodeSize);

/// Writes Code after Replaces to OS, for a set that appliesInOrder to Code:
/// the text applyAllReplacements gives, without building it.
void writeAppliedInOrder(ovra::StringRef Code, const Replacements &Replaces,
                         ovra::raw_ostream &OS);

/// The requested Ranges carried into the text after Replaces, joined with
/// every edited region.
std::vector<Range>
calculateRangesAfterReplacements(const Replacements &Replaces,
                                 const std::vector<Range> &Ranges);

} // namespace tooling
} // namespace tresk

#endif
