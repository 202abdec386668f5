//===- YAMLTestRecord.h - A small record mapped through yaml::IO -*- C++
//-*-===//
//
// One record type with a field of every kind the mapping layer supports,
// shared by the reader and writer tests.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_TESTS_STYLE_YAML_YAMLTESTRECORD_H
#define TRESK_TESTS_STYLE_YAML_YAMLTESTRECORD_H

#include "Style/yaml/YAMLTraits.h"

#include <string>
#include <vector>

namespace yamltest {

enum class Color { Red, Green, Blue };

// One bit per flag, so values combine with "or": A and C give 5. The fixed underlying type makes
// such combinations valid values of the enum.
enum Flags : uint32_t { F_None = 0, F_A = 1, F_B = 2, F_C = 4 };

struct Inner {
  int32_t X = 0;
  std::string Name;
  // Needed by Record's comparison, which compares Nested directly and Items element by element.
  bool operator==(const Inner &O) const { return X == O.X && Name == O.Name; }
};

struct RequiredRec {
  int32_t Must = 0;
  int32_t Other = 0;
};

struct Record {
  Color C = Color::Red;
  int32_t Int = 0;
  uint32_t Unsigned = 0;
  bool Bool = false;
  std::string Text;
  std::vector<std::string> List;
  Flags F = F_None;
  Inner Nested;
  std::vector<Inner> Items;
  RequiredRec Required;
  std::vector<int32_t> Numbers;       // a flow sequence
  // StringRef does not own its characters, so the buffer they point into must outlive the Record.
  std::vector<ovra::StringRef> Words; // a flow sequence of strings

  // Required is left out: the mapping skips it on output, so it would not survive a write and a
  // read back. A new field has to be added both here and to the mapping.
  bool operator==(const Record &O) const {
    return C == O.C && Int == O.Int && Unsigned == O.Unsigned &&
           Bool == O.Bool && Text == O.Text && List == O.List && F == O.F &&
           Nested == O.Nested && Items == O.Items && Numbers == O.Numbers &&
           Words == O.Words;
  }
};

} // end namespace yamltest

// The element type chooses the style, not the field: List and Items use the plain sequence form,
// Numbers and Words the flow form, and a vector of Record is a list of documents.
OVRA_YAML_IS_SEQUENCE_VECTOR(std::string)
OVRA_YAML_IS_SEQUENCE_VECTOR(yamltest::Inner)
OVRA_YAML_IS_FLOW_SEQUENCE_VECTOR(int32_t)
OVRA_YAML_IS_FLOW_SEQUENCE_VECTOR(ovra::StringRef)
OVRA_YAML_IS_DOCUMENT_LIST_VECTOR(yamltest::Record)

namespace ovra {
namespace yaml {

template <> struct ScalarEnumerationTraits<yamltest::Color> {
  // "Red" and "false" share one value; a Red is written under the first name.
  static void enumeration(IO &io, yamltest::Color &V) {
    io.enumCase(V, "Red", yamltest::Color::Red);
    io.enumCase(V, "Green", yamltest::Color::Green);
    io.enumCase(V, "Blue", yamltest::Color::Blue);
    io.enumCase(V, "false", yamltest::Color::Red); // reading only
  }
};

template <> struct ScalarBitSetTraits<yamltest::Flags> {
  // F_None has no name here because it has no bit set.
  static void bitset(IO &io, yamltest::Flags &V) {
    io.bitSetCase(V, "A", yamltest::F_A);
    io.bitSetCase(V, "B", yamltest::F_B);
    io.bitSetCase(V, "C", yamltest::F_C);
  }
};

template <> struct MappingTraits<yamltest::Inner> {
  static void mapping(IO &io, yamltest::Inner &R) {
    io.mapOptional("X", R.X);
    io.mapOptional("Name", R.Name);
  }
};

template <> struct MappingTraits<yamltest::RequiredRec> {
  static void mapping(IO &io, yamltest::RequiredRec &R) {
    // Must is demanded once a "Required" mapping is present; the key "Required" itself is optional
    // in Record.
    io.mapRequired("Must", R.Must);
    io.mapOptional("Other", R.Other);
  }
};

template <> struct MappingTraits<yamltest::Record> {
  // One function serves reading and writing, so a key and its field are paired in one place for
  // both directions.
  static void mapping(IO &io, yamltest::Record &R) {
    io.mapOptional("Color", R.C);
    io.mapOptional("Int", R.Int);
    io.mapOptional("Unsigned", R.Unsigned);
    io.mapOptional("Bool", R.Bool);
    io.mapOptional("Text", R.Text);
    io.mapOptional("List", R.List);
    io.mapOptional("Flags", R.F);
    io.mapOptional("Nested", R.Nested);
    io.mapOptional("Items", R.Items);
    // Asked for on reading alone, so written records carry no "Required" key.
    if (!io.outputting())
      io.mapOptional("Required", R.Required);
    io.mapOptional("Numbers", R.Numbers);
    io.mapOptional("Words", R.Words);
  }
};

} // end namespace yaml
} // end namespace ovra

#endif // TRESK_TESTS_STYLE_YAML_YAMLTESTRECORD_H
