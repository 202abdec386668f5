//===- PreprocessorSettings.h - Client settings of a run -------*- C++ -*-===//
//
// The settings record a client hands to a preprocessor, shared between
// them. The preprocessor reads only these switches.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_PREPROCESSOR_PREPROCESSORSETTINGS_H
#define TRESK_PREPROCESSOR_PREPROCESSORSETTINGS_H

namespace tresk {

class PreprocessorSettings {
public:
  /// Editor placeholders (<#...#>) are lexed as placeholder tokens.
  bool lexEditorPlaceholders = true;
  /// Only this file is seen: a conditional on undefined macros enters its
  /// first branch instead of deciding.
  bool singleFileOnly = false;
};

} // namespace tresk

#endif // TRESK_PREPROCESSOR_PREPROCESSORSETTINGS_H
