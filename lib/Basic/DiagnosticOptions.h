//===- DiagnosticOptions.h - Settings shared by diagnostics ----*- C++ -*-===//
//
// The diagnostic settings a DiagnosticsEngine is built from. Shared through
// a plain (non-atomic) intrusive reference count; the last reference deletes
// it. No component of the system reads the settings themselves.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_BASIC_DIAGNOSTICOPTIONS_H
#define TRESK_BASIC_DIAGNOSTICOPTIONS_H

#include <string>
#include <vector>

namespace tresk {

class DiagnosticOptions {
  mutable unsigned RefCount = 0;

public:
  DiagnosticOptions() = default;
  DiagnosticOptions(const DiagnosticOptions &Other)
      : RefCount(0), ShowColors(Other.ShowColors), ShowCarets(Other.ShowCarets),
        ErrorLimit(Other.ErrorLimit), TabStop(Other.TabStop),
        MessageLength(Other.MessageLength),
        DiagnosticLogFile(Other.DiagnosticLogFile),
        DiagnosticSerializationFile(Other.DiagnosticSerializationFile),
        Warnings(Other.Warnings), Remarks(Other.Remarks),
        VerifyPrefixes(Other.VerifyPrefixes) {}
  DiagnosticOptions &operator=(const DiagnosticOptions &) = delete;

  void Retain() const { ++RefCount; }
  void Release() const {
    if (--RefCount == 0)
      delete this;
  }
  unsigned getRefCount() const { return RefCount; }

  bool ShowColors = false;
  bool ShowCarets = true;
  unsigned ErrorLimit = 0;
  unsigned TabStop = 8;
  unsigned MessageLength = 0;
  std::string DiagnosticLogFile;
  std::string DiagnosticSerializationFile;
  std::vector<std::string> Warnings;
  std::vector<std::string> Remarks;
  std::vector<std::string> VerifyPrefixes;
};

} // namespace tresk

#endif // TRESK_BASIC_DIAGNOSTICOPTIONS_H
