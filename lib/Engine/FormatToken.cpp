//===- FormatToken.cpp - Token predicates, keywords, list layout ----------===//

#include "Engine/FormatToken.h"

#include "Basic/CharInfo.h"
#include "Foundation/MemAlloc.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>

namespace tresk {
namespace format {

// A pass holds a token for every few bytes of its input (at 136 bytes the
// tokens were half of the heap's peak): a field added, widened or moved out
// of its group shows here first.
static_assert(sizeof(void *) != 8 || sizeof(FormatToken) <= 72,
              "the token record grew");
static_assert(sizeof(RawTokenRecord) == 16 && alignof(RawTokenRecord) == 8,
              "a raw token record leaves two bytes of tail padding");
static_assert(sizeof(TokenText) == 16 && alignof(TokenText) == 8,
              "a token text leaves four bytes of tail padding");
static_assert(unsigned(tok::NUM_TOKENS) < (1u << 9),
              "every token kind fits EnclosingBracketKind's bits");

const TokenSideRecord::LineVector TokenSideRecord::NoChildLines;

__thread TokenSideRecord **FormatToken::SideRecords = nullptr;

FormatToken *FormatToken::skipCommentRun(FormatToken *Tok, bool Forward) {
  size_t Skipped = 0;
  while (Tok && Tok->is(tok::comment)) {
    ++Skipped;
    Tok = Forward ? Tok->Next : Tok->Prev;
  }
  CommentsSkipped += Skipped;
  return Tok;
}

namespace {
// The thread's side record table: slots below SideSlotsUsed have been
// handed out; a free one holds the index of the next free one (0 ends the
// list), so a pass's records reuse the slots of the records before them.
// A free slot's index is kept shifted, with the low bit set, which no
// record's address has: a walk of the table tells the records apart.
__thread uint32_t SideSlotCapacity = 0;
__thread uint32_t SideSlotsUsed = 0;
__thread uint32_t SideRecordsLive = 0;
__thread uint32_t FirstFreeSideSlot = 0;

TokenSideRecord *freeSlotEntry(uint32_t Next) {
  return reinterpret_cast<TokenSideRecord *>((uintptr_t(Next) << 1) | 1);
}
bool isFreeSlot(const TokenSideRecord *Entry) {
  return reinterpret_cast<uintptr_t>(Entry) & 1;
}
} // namespace

void FormatToken::newSideRecord() {
  // The record first: a table that cannot grow then frees it, and no
  // table is left behind with no record in it.
  std::unique_ptr<TokenSideRecord> Record(new TokenSideRecord);
  uint32_t Slot = FirstFreeSideSlot;
  if (Slot == 0 && SideSlotsUsed == SideSlotCapacity) {
    // Slot 0 stays unused: a token without a record holds 0. A slot is
    // 32 bits: past 2^31 slots the doubling would wrap.
    if (SideSlotCapacity > UINT32_MAX / 2)
      throw std::bad_alloc();
    const uint32_t Capacity = SideSlotCapacity ? 2 * SideSlotCapacity : 256;
    TokenSideRecord **Grown = new TokenSideRecord *[Capacity];
    if (SideRecords)
      std::copy(SideRecords, SideRecords + SideSlotsUsed, Grown);
    else
      SideSlotsUsed = 1;
    delete[] SideRecords;
    SideRecords = Grown;
    SideSlotCapacity = Capacity;
  }
  if (Slot != 0)
    FirstFreeSideSlot =
        uint32_t(reinterpret_cast<uintptr_t>(SideRecords[Slot]) >> 1);
  else
    Slot = SideSlotsUsed++;
  Record->Owner = this;
  SideRecords[Slot] = Record.release();
  ++SideRecordsLive;
  SideIndex = Slot;
}

bool FormatToken::releaseSlot(uint32_t Slot) {
  delete SideRecords[Slot];
  if (--SideRecordsLive == 0) {
    delete[] SideRecords;
    SideRecords = nullptr;
    SideSlotCapacity = SideSlotsUsed = FirstFreeSideSlot = 0;
    return false;
  }
  SideRecords[Slot] = freeSlotEntry(FirstFreeSideSlot);
  FirstFreeSideSlot = Slot;
  return true;
}

void FormatToken::releaseSideRecord() {
  releaseSlot(SideIndex);
  SideIndex = 0;
}

uint32_t FormatToken::sideRecordSlots() { return SideSlotsUsed; }

void FormatToken::releaseSideRecordsOf(
    ovra::function_ref<bool(const FormatToken *)> Owns) {
  for (uint32_t Slot = 1; Slot < SideSlotsUsed; ++Slot) {
    const TokenSideRecord *Entry = SideRecords[Slot];
    if (!isFreeSlot(Entry) && Owns(Entry->Owner) && !releaseSlot(Slot))
      return;
  }
}

void FormatToken::setWideMeasure(Measure Which, unsigned Value) {
  std::unique_ptr<unsigned[]> &Wide = makeSideRecord().WideMeasures;
  if (!Wide)
    Wide = std::make_unique<unsigned[]>(unsigned(Measure::Count));
  Wide[unsigned(Which)] = Value;
}

unsigned FormatToken::wideWhitespaceLength() const {
  return measure(WhitespaceLength8, Measure::WhitespaceLength);
}

void FormatToken::setFarLink(unsigned Which, FormatToken *Token) {
  std::unique_ptr<FormatToken *[]> &Far = makeSideRecord().FarLinks;
  if (!Far)
    Far = std::make_unique<FormatToken *[]>(3);
  Far[Which] = Token;
}

void FormatToken::addWideFakeLParen(prec::Level Level) {
  if (FakeLParenBits != PrecedenceList::InSideRecord) {
    std::unique_ptr<PrecedenceList::LevelVector> &Wide =
        makeSideRecord().FakeLParens;
    if (!Wide)
      Wide = std::make_unique<PrecedenceList::LevelVector>();
    Wide->clear();
    for (prec::Level Inline : fakeLParens())
      Wide->push_back(Inline);
    FakeLParenBits = PrecedenceList::InSideRecord;
  }
  sideAt().FakeLParens->push_back(Level);
}

const char *getTokenTypeName(TokenType Type) {
  static const char *const Names[] = {
#define TRESK_FORMAT_TOKEN_TYPE_NAME(Name) #Name,
      TRESK_FORMAT_TOKEN_TYPES(TRESK_FORMAT_TOKEN_TYPE_NAME)
#undef TRESK_FORMAT_TOKEN_TYPE_NAME
  };
  static_assert(sizeof(Names) / sizeof(Names[0]) == NumTokenTypes,
                "one name per token type");
  unsigned Index = static_cast<unsigned>(Type);
  return Index < NumTokenTypes ? Names[Index] : "<invalid>";
}

TokenLayoutRole::~TokenLayoutRole() = default;

bool FormatToken::isLabelString() const {
  if (!isStringLiteral())
    return false;
  ovra::StringRef Content = Text;
  if (Content.startswith("\"") || Content.startswith("'"))
    Content = Content.drop_front();
  if (Content.endswith("\"") || Content.endswith("'"))
    Content = Content.drop_back();
  Content = Content.trim(" \t\n\v\f\r");
  return Content.size() > 1 && (Content.back() == ':' || Content.back() == '=');
}

bool FormatToken::followsDirectly(const FormatToken &Before) const {
  const char *P = Before.Text.end();
  const char *End = Text.begin();
  // The gap must be this token's whitespace, or the two lie apart.
  const SourceRange Blanks = whitespaceBefore();
  if (P > End || unsigned(End - P) != Blanks.getEnd().getRawEncoding() -
                                          Blanks.getBegin().getRawEncoding())
    return false;
  // The lexer reads blanks between a backslash and its line break as part
  // of the escape.
  while (P != End) {
    if (*P != '\\')
      return false;
    for (++P; P != End && isHorizontalWhitespace(*P);)
      ++P;
    if (P == End || !isVerticalWhitespace(*P))
      return false;
    P += (*P == '\r' && P + 1 != End && P[1] == '\n') ? 2 : 1;
  }
  return true;
}

bool FormatToken::isFunctionLikeKeyword() const {
  switch (getKind()) {
  case tok::kw_throw:
  case tok::kw_typeid:
  case tok::kw_return:
  case tok::kw_sizeof:
  case tok::kw_alignof:
  case tok::kw_alignas:
  case tok::kw_decltype:
  case tok::kw_noexcept:
  case tok::kw_static_assert:
  case tok::kw___attribute:
    return true;
  default:
    return false;
  }
}

bool FormatToken::isSimpleTypeSpecifier() const {
  switch (getKind()) {
  case tok::kw_short:
  case tok::kw_long:
  case tok::kw___int64:
  case tok::kw___int128:
  case tok::kw_signed:
  case tok::kw_unsigned:
  case tok::kw_void:
  case tok::kw_char:
  case tok::kw_int:
  case tok::kw___fp16: // also spelled "half"
  case tok::kw_float:
  case tok::kw_double:
  case tok::kw__Float16:
  case tok::kw___float128:
  case tok::kw_wchar_t:
  case tok::kw_bool:
  case tok::kw___underlying_type:
  case tok::kw_char16_t:
  case tok::kw_char32_t:
  case tok::kw_typeof:
  case tok::kw_decltype:
    return true;
  default:
    return false;
  }
}

AdditionalKeywords::AdditionalKeywords(IdentifierTable &Identifiers) {
  // ORDER ADDITIONAL-KEYWORDS
  kw_final = &Identifiers.get("final");
  kw_override = &Identifiers.get("override");
  kw_in = &Identifiers.get("in");
  kw_of = &Identifiers.get("of");
  kw_CF_ENUM = &Identifiers.get("CF_ENUM");
  kw_CF_OPTIONS = &Identifiers.get("CF_OPTIONS");
  kw_NS_ENUM = &Identifiers.get("NS_ENUM");
  kw_NS_OPTIONS = &Identifiers.get("NS_OPTIONS");
  kw___except = &Identifiers.get("__except");
  kw___has_include = &Identifiers.get("__has_include");
  kw___has_include_next = &Identifiers.get("__has_include_next");

  kw_as = &Identifiers.get("as");
  kw_async = &Identifiers.get("async");
  kw_await = &Identifiers.get("await");
  kw_declare = &Identifiers.get("declare");
  kw_finally = &Identifiers.get("finally");
  kw_from = &Identifiers.get("from");
  kw_function = &Identifiers.get("function");
  kw_get = &Identifiers.get("get");
  kw_import = &Identifiers.get("import");
  kw_is = &Identifiers.get("is");
  kw_let = &Identifiers.get("let");
  kw_module = &Identifiers.get("module");
  kw_readonly = &Identifiers.get("readonly");
  kw_set = &Identifiers.get("set");
  kw_type = &Identifiers.get("type");
  kw_typeof = &Identifiers.get("typeof");
  kw_var = &Identifiers.get("var");
  kw_yield = &Identifiers.get("yield");

  kw_abstract = &Identifiers.get("abstract");
  kw_assert = &Identifiers.get("assert");
  kw_extends = &Identifiers.get("extends");
  kw_implements = &Identifiers.get("implements");
  kw_instanceof = &Identifiers.get("instanceof");
  kw_interface = &Identifiers.get("interface");
  kw_native = &Identifiers.get("native");
  kw_package = &Identifiers.get("package");
  kw_synchronized = &Identifiers.get("synchronized");
  kw_throws = &Identifiers.get("throws");

  kw_mark = &Identifiers.get("mark");

  kw_extend = &Identifiers.get("extend");
  kw_option = &Identifiers.get("option");
  kw_optional = &Identifiers.get("optional");
  kw_repeated = &Identifiers.get("repeated");
  kw_required = &Identifiers.get("required");
  kw_returns = &Identifiers.get("returns");

  kw_signals = &Identifiers.get("signals");
  kw_Q_SIGNALS = &Identifiers.get("Q_SIGNALS");
  kw_slots = &Identifiers.get("slots");
  kw_Q_SLOTS = &Identifiers.get("Q_SLOTS");

  JsOnlyKeywords.insert({kw_as,         kw_async,      kw_await,    kw_declare,
                         kw_finally,    kw_from,       kw_function, kw_get,
                         kw_import,     kw_is,         kw_let,      kw_module,
                         kw_readonly,   kw_set,        kw_type,     kw_typeof,
                         kw_var,        kw_yield,      kw_abstract, kw_extends,
                         kw_implements, kw_instanceof, kw_interface});
}

// Width of the tokens from Begin to End (both included) as if they stood on
// one line. An empty item (End before Begin) has width 0.
static unsigned widthBetween(const FormatToken *Begin, const FormatToken *End) {
  int64_t Width = int64_t(End->lengthFromLineStart()) -
                  int64_t(Begin->lengthFromLineStart()) +
                  int64_t(Begin->firstLineWidth());
  if (Width < 0)
    return 0;
  if (Width > std::numeric_limits<unsigned>::max())
    return std::numeric_limits<unsigned>::max();
  return unsigned(Width);
}

void CommaSeparatedList::precomputeFormattingInfos(const FormatToken *Token) {
  // Nothing to lay out unless this is a braced list or array initializer.
  ItemWidths.clear();
  EndOfLineItemWidths.clear();
  MustBreakBeforeItem.clear();
  Layouts.clear();
  HasNestedBraces = false;
  const unsigned CommaCount = unsigned(CommaTokens.size());
  if (!Token->MatchingBracket ||
      !(Token->is(tok::l_brace) ||
        Token->is(TokenType::ArrayInitializerLSquare)))
    return;
  // Lists of fewer than 19 commas that are not bin-packed keep one item per
  // line; the thresholds match the annotator's.
  if (ListStyle.Cpp11BracedListStyle && !ListStyle.BinPackArguments &&
      CommaCount < 19)
    return;
  if (Token->is(TokenType::ArrayInitializerLSquare) && CommaCount < 19)
    return;
  if (ListStyle.AlignAfterOpenBracket ==
      FormatStyle::BracketAlignmentStyle::DontAlign)
    return;

  const FormatToken *Closer = Token->MatchingBracket;
  bool HasSeparatingComment = false;

  const FormatToken *ItemBegin = Token->Next;
  while (ItemBegin && ItemBegin->isTrailingComment())
    ItemBegin = ItemBegin->Next;

  for (unsigned I = 0; I <= CommaCount && ItemBegin; ++I) {
    while (ItemBegin && ItemBegin->HasUnescapedNewlineBefore &&
           ItemBegin->isTrailingComment()) {
      ItemBegin = ItemBegin->Next;
      if (I != 0)
        HasSeparatingComment = true;
    }
    if (!ItemBegin)
      break;
    MustBreakBeforeItem.push_back(ItemBegin->BreakBeforeRequired);
    if (ItemBegin->is(tok::l_brace))
      HasNestedBraces = true;

    const FormatToken *ItemEnd;
    if (I == CommaCount) {
      ItemEnd = Closer;
      const FormatToken *LastNonComment = Closer->getPreviousNonComment();
      ItemWidths.push_back(
          LastNonComment ? widthBetween(ItemBegin, LastNonComment) : 0);
      if (Closer->Prev && (!ListStyle.Cpp11BracedListStyle ||
                           Closer->Prev->isTrailingComment())) {
        ItemEnd = Closer->Prev;
      } else {
        while (ItemEnd->Next && !ItemEnd->Next->BreakBeforeAllowed)
          ItemEnd = ItemEnd->Next;
      }
    } else {
      ItemEnd = CommaTokens[I];
      ItemWidths.push_back(widthBetween(ItemBegin, ItemEnd));
      if (ItemEnd->Next && !ItemEnd->Next->HasUnescapedNewlineBefore &&
          ItemEnd->Next->isTrailingComment())
        ItemEnd = ItemEnd->Next;
    }
    EndOfLineItemWidths.push_back(widthBetween(ItemBegin, ItemEnd));

    // A trailing comma does not make an extra item.
    if (ItemEnd->getNextNonComment() == Closer)
      break;
    ItemBegin = ItemEnd->Next;
  }

  if (HasSeparatingComment || CommaCount < 5)
    return;
  if (Token->is(tok::l_brace) && Token->nestingDepth() != 0 && CommaCount < 19)
    return;

  searchLayouts();
}

// A layout is chosen for a room only when no layout before it in this
// order is as narrow: the fewer rows first, and among equal rows the fewer
// columns first (the chooser keeps the fewest columns of the row count of
// the widest layout that fits, and one column always fits). Only those
// layouts are kept. Column counts are measured in that order, and one
// whose width cannot be below every kept width, nor within the limit, is
// not measured at all: C items in a row of one stretch between forced
// breaks stand in C different columns, so C - 1 plus the widths of any C
// such items is at most the layout's width.
void CommaSeparatedList::searchLayouts() {
  const unsigned ItemCount = unsigned(ItemWidths.size());
  const unsigned MaxColumns = ListStyle.ColumnLimit / 3;

  // The stretches between forced breaks, longest first. More columns than
  // the longest has leave every row short.
  struct Stretch {
    unsigned Begin, Length;
  };
  ovra::SmallVector<Stretch, 8> Stretches;
  for (unsigned I = 0; I < ItemCount; ++I) {
    if (I == 0 || MustBreakBeforeItem[I])
      Stretches.push_back({I, 0});
    ++Stretches.back().Length;
  }
  std::sort(Stretches.begin(), Stretches.end(),
            [](const Stretch &A, const Stretch &B) {
              return A.Length > B.Length ||
                     (A.Length == B.Length && A.Begin < B.Begin);
            });
  const unsigned Longest = Stretches.empty() ? 0 : Stretches[0].Length;
  const unsigned MostColumns = std::min(MaxColumns, Longest);
  if (MostColumns == 0)
    return;

  // Rows per column count: a stretch of L items takes ceil(L / C) rows, and
  // a break before the first item adds one. Only stretches longer than C
  // take more than one, so this is linear in the item count overall.
  ovra::SmallVector<unsigned, 32> Rows(MostColumns + 1, 0);
  const unsigned FirstBreak = MustBreakBeforeItem[0] ? 1 : 0;
  unsigned Long = unsigned(Stretches.size());
  for (unsigned C = 1; C <= MostColumns; ++C) {
    while (Long > 0 && Stretches[Long - 1].Length <= C)
      --Long;
    unsigned Count = FirstBreak + unsigned(Stretches.size()) - Long;
    for (unsigned S = 0; S < Long; ++S)
      Count += (Stretches[S].Length + C - 1) / C;
    Rows[C] = Count;
  }

  // Sums of each item's smaller width, for the lower bounds. They hold only
  // while no layout's width can wrap around; otherwise every column count
  // is measured.
  ovra::SmallVector<uint64_t, 32> Sums(ItemCount + 1, 0);
  uint64_t Widest = ItemCount;
  for (unsigned I = 0; I < ItemCount; ++I) {
    Sums[I + 1] = Sums[I] + std::min(ItemWidths[I], EndOfLineItemWidths[I]);
    Widest += std::max(ItemWidths[I], EndOfLineItemWidths[I]);
  }
  const bool Bounded = Widest <= std::numeric_limits<unsigned>::max();
  auto LowerBound = [&](unsigned C) {
    uint64_t Bound = 0;
    for (const Stretch &S : Stretches) {
      if (S.Length < C)
        break;
      uint64_t Front = Sums[S.Begin + C] - Sums[S.Begin];
      uint64_t Back = Sums[S.Begin + S.Length] - Sums[S.Begin + S.Length - C];
      Bound = std::max(Bound, std::max(Front, Back));
    }
    return Bound + C - 1;
  };

  // Items C apart in a stretch share a column, so two such items in a
  // column but the last whose widths differ by more than 10 rule C out.
  // A few pairs at the start of the longest stretch settle most lists of
  // uneven items without measuring them.
  auto HasPaddedColumn = [&](unsigned C) {
    const Stretch &S = Stretches[0];
    if (S.Length <= C)
      return false;
    const unsigned Pairs = std::min(S.Length - C, 64u);
    for (unsigned P = 0; P < Pairs; ++P) {
      if (P % C == C - 1)
        continue;
      unsigned A = ItemWidths[S.Begin + P], B = ItemWidths[S.Begin + P + C];
      if ((A > B ? A - B : B - A) > 10)
        return true;
    }
    return false;
  };

  ovra::SmallVector<unsigned, 8> ColumnWidths;
  ovra::SmallVector<unsigned, 8> MinWidthInColumn;
  uint64_t Narrowest = std::numeric_limits<uint64_t>::max();
  unsigned GroupEnd = MostColumns;
  while (GroupEnd > 0) {
    unsigned GroupBegin = GroupEnd;
    while (GroupBegin > 1 && Rows[GroupBegin - 1] == Rows[GroupEnd])
      --GroupBegin;
    for (unsigned Columns = GroupBegin; Columns <= GroupEnd; ++Columns) {
      if (Columns > 1 && Bounded) {
        uint64_t Bound = LowerBound(Columns);
        if (Bound > ListStyle.ColumnLimit || Bound >= Narrowest)
          continue;
      }
      if (Columns > 1 && HasPaddedColumn(Columns))
        continue;
      ColumnFormat Format;
      Format.ColumnCount = Columns;
      Format.RowCount =
          measureColumns(Columns, ColumnWidths, &MinWidthInColumn);
      Format.RowWidth = Columns - 1;
      for (unsigned Width : ColumnWidths)
        Format.RowWidth += Width;
      if (Columns == 1) {
        // One column always fits: nothing after it can be chosen.
        Layouts.push_back(std::move(Format));
        GroupEnd = 0;
        break;
      }
      // Too much padding in any column but the last looks like a table
      // with holes; the last column may vary freely.
      bool TooMuchPadding = false;
      for (unsigned I = 0; I + 1 < Columns; ++I)
        if (ColumnWidths[I] - MinWidthInColumn[I] > 10)
          TooMuchPadding = true;
      if (TooMuchPadding || Format.RowWidth > ListStyle.ColumnLimit ||
          Format.RowWidth >= Narrowest)
        continue;
      Narrowest = Format.RowWidth;
      Layouts.push_back(std::move(Format));
    }
    if (GroupEnd != 0)
      GroupEnd = GroupBegin - 1;
  }
  std::sort(Layouts.begin(), Layouts.end(),
            [](const ColumnFormat &A, const ColumnFormat &B) {
              return A.ColumnCount < B.ColumnCount;
            });
}

unsigned CommaSeparatedList::measureColumns(
    unsigned Columns, ovra::SmallVectorImpl<unsigned> &Widths,
    ovra::SmallVectorImpl<unsigned> *MinWidths) const {
  Widths.assign(Columns, 0);
  if (MinWidths)
    MinWidths->assign(Columns, std::numeric_limits<unsigned>::max());
  unsigned RowCount = 1;
  bool HasCompleteRow = false;
  unsigned Column = 0;
  const unsigned ItemCount = unsigned(ItemWidths.size());
  for (unsigned I = 0; I < ItemCount; ++I) {
    if (Column == Columns || MustBreakBeforeItem[I]) {
      ++RowCount;
      Column = 0;
    }
    unsigned Width = ItemWidths[I];
    if (Column == Columns - 1) {
      HasCompleteRow = true;
      Width = EndOfLineItemWidths[I];
    }
    Widths[Column] = std::max(Widths[Column], Width);
    if (MinWidths)
      (*MinWidths)[Column] = std::min((*MinWidths)[Column], Width);
    ++Column;
  }
  return HasCompleteRow ? RowCount : 0;
}

const ovra::SmallVectorImpl<unsigned> &
CommaSeparatedList::columnWidths(const ColumnFormat &Format) const {
  if (Format.ColumnWidths.size() != Format.ColumnCount)
    measureColumns(Format.ColumnCount, Format.ColumnWidths, nullptr);
  return Format.ColumnWidths;
}

const CommaSeparatedList::ColumnFormat *
CommaSeparatedList::chooseColumnFormat(unsigned RoomLeft) const {
  const ColumnFormat *Chosen = nullptr;
  for (auto I = Layouts.rbegin(), E = Layouts.rend(); I != E; ++I) {
    if (I->RowWidth > RoomLeft && I->ColumnCount != 1)
      continue;
    if (Chosen && I->RowCount > Chosen->RowCount)
      break;
    Chosen = &*I;
  }
  if (Chosen)
    columnWidths(*Chosen);
  return Chosen;
}

} // namespace format
} // namespace tresk
