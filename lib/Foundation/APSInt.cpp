//===- APSInt.cpp - Integers of any width with a signedness flag ----------===//

#include "Foundation/APSInt.h"

namespace ovra {

int APSInt::compareValues(const APSInt &I1, const APSInt &I2) {
  if (I1.getBitWidth() == I2.getBitWidth() && I1.isSigned() == I2.isSigned())
    return I1.IsUnsigned ? I1.compare(I2) : I1.compareSigned(I2);

  // Bring the narrower one to the wider width by its own signedness.
  if (I1.getBitWidth() > I2.getBitWidth())
    return compareValues(I1, I2.extend(I1.getBitWidth()));
  if (I2.getBitWidth() > I1.getBitWidth())
    return compareValues(I1.extend(I2.getBitWidth()), I2);

  // Equal widths, mixed signedness: a negative signed value is the smaller.
  if (I1.isSigned()) {
    if (I1.isNegative())
      return -1;
  } else if (I2.isNegative()) {
    return 1;
  }
  return I1.compare(I2);
}

} // namespace ovra
