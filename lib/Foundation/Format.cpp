/*
 * Writes formatv objects: the replacement items are taken in order, literals are copied, and each
 * argument's adapter goes through a FmtAlign, which renders it straight to the stream or, when a
 * width is given, into a buffer first to measure it.
 */
#include "Foundation/Format.h"
#include "Foundation/SmallVector.h"
#include "Foundation/raw_ostream.h"

namespace ovra {

void format_object_base::home() {}

static void writeFill(raw_ostream &S, char Fill, size_t Count) {
  for (size_t I = 0; I < Count; ++I)
    S << Fill;
}

void FmtAlign::format(raw_ostream &S, StringRef Options) {
  if (Amount == 0) {
    Adapter.format(S, Options);
    return;
  }
  // Render first to learn the width.
  SmallVector<char, 64> Item;
  raw_svector_ostream Stream(Item);
  Adapter.format(Stream, Options);
  // Text that already fills Amount is written whole, and the subtraction below cannot wrap around.
  if (Amount <= Item.size()) {
    S << Item;
    return;
  }
  size_t PadAmount = Amount - Item.size();
  switch (Where) {
  case AlignStyle::Left:
    S << Item;
    writeFill(S, Fill, PadAmount);
    break;
  case AlignStyle::Center: {
    // An odd padding puts the extra character after the text: 5 splits into 2 before and 3 after.
    size_t Before = PadAmount / 2;
    writeFill(S, Fill, Before);
    S << Item;
    writeFill(S, Fill, PadAmount - Before);
    break;
  }
  case AlignStyle::Right:
    writeFill(S, Fill, PadAmount);
    S << Item;
    break;
  }
}

void formatv_object_base::format(raw_ostream &S) const {
  for (const ReplacementItem &R : Replacements) {
    switch (R.Type) {
    case ReplacementItem::Kind::Empty:
      break;
    case ReplacementItem::Kind::Literal:
      S << R.Spec;
      break;
    case ReplacementItem::Kind::Format:
      // An index without an argument is printed as written.
      if (R.Index >= Adapters.size()) {
        S << R.Spec;
        break;
      }
      FmtAlign(*Adapters[R.Index], R.Where, R.Align).format(S, R.Options);
      break;
    }
  }
}

} // namespace ovra
