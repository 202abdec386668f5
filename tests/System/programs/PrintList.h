//===- PrintList.h - List output of the option test programs ----*- C++ -*-===//
//
// "Name=[value@position,...]": each value of a list option with the argument
// position it came from.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_TESTS_SYSTEM_PROGRAMS_PRINTLIST_H
#define TRESK_TESTS_SYSTEM_PROGRAMS_PRINTLIST_H

#include "Foundation/raw_ostream.h"
#include "System/CommandLine.h"

#include <cstddef>

template <class T>
void printList(ovra::raw_ostream &OS, const char *Name,
               const ovra::cl::list<T> &L) {
  OS << Name << "=[";
  for (size_t I = 0; I != L.size(); ++I) {
    if (I)
      OS << ",";
    OS << L[I] << "@" << L.getPosition(static_cast<unsigned>(I));
  }
  OS << "]\n";
}

#endif // TRESK_TESTS_SYSTEM_PROGRAMS_PRINTLIST_H
