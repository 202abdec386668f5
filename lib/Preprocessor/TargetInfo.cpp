//===- TargetInfo.cpp - The machine preprocessed code is meant for --------===//

#include "Preprocessor/TargetInfo.h"

using namespace tresk;

// Answers how many bits an integer kind has on the target, from fixed values for the narrow kinds
// and members for the others.
TargetInfo::~TargetInfo() = default;

unsigned TargetInfo::getTypeWidth(IntType T) const {
  switch (T) {
  case IntSShort:
  case IntUShort:
    return 16;
  case IntSInt:
  case IntUInt:
    return intBits;
  case IntSLong:
  case IntULong:
    return longBits;
  case IntSLongLong:
  case IntULongLong:
    return longLongBits;
  default:
    return 8;
  }
}
