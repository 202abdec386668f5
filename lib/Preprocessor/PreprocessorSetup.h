//===- PreprocessorSetup.h - What a preprocessing run borrows --*- C++ -*-===//
//
// Everything a preprocessor borrows from its client, built over an
// in-memory file system so that a run needs no disk: language options, the
// file system, file manager, diagnostics engine with a consumer that
// records every diagnostic, source manager, a target description with
// fixed answers and an identifier table. One object owns them all and
// keeps them alive together; not copyable, since the members refer to each
// other.
//
// Set the language options before the first getIdentifiers() or
// getPreprocessor() call: the identifier table registers its keywords from
// them once.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_PREPROCESSOR_PREPROCESSORSETUP_H
#define TRESK_PREPROCESSOR_PREPROCESSORSETUP_H

#include "Basic/Diagnostic.h"
#include "Basic/FileManager.h"
#include "Basic/IdentifierTable.h"
#include "Basic/LangOptions.h"
#include "Basic/SourceManager.h"
#include "Basic/VirtualFileSystem.h"
#include "Foundation/IntrusiveRefCntPtr.h"
#include "Foundation/StringRef.h"
#include "Preprocessor/TargetInfo.h"

#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace tresk {

class HeaderSearchHooks;
class Preprocessor;
class PreprocessorSettings;

/// Keeps a copy of every diagnostic it is handed, message formatted.
class RecordingDiagnosticConsumer : public DiagnosticConsumer {
public:
  struct Record {
    unsigned id;
    DiagnosticIDs::Level level;
    SourceLocation location;
    std::string message;
    std::vector<CharSourceRange> ranges;
    std::vector<FixItHint> fixIts;
  };

  std::vector<Record> records;

  void handleDiagnostic(DiagnosticIDs::Level Level,
                        const Diagnostic &Info) override;

  /// The IDs received, in order.
  std::vector<unsigned> ids() const;
  void clear() { records.clear(); }
};

/// A target description with plain values: the widths of an LP64 target
/// (int 32, long and long long 64, intmax_t long, wchar_t int, char16_t
/// unsigned short, char32_t unsigned int, thread-local storage) unless
/// changed, and exactly the listed features.
class SimpleTargetInfo : public TargetInfo {
public:
  explicit SimpleTargetInfo(
      ovra::StringRef Triple = "x86_64-unknown-linux-gnu");

  std::vector<std::string> features;

  bool hasTargetFeature(ovra::StringRef Feature) const override;
  /// Every name hasTargetFeature was asked about, in order.
  mutable std::vector<std::string> featureQueries;
};

class PreprocessorSetup {
public:
  PreprocessorSetup();
  explicit PreprocessorSetup(const LangOptions &Opts);
  PreprocessorSetup(const PreprocessorSetup &) = delete;
  PreprocessorSetup &operator=(const PreprocessorSetup &) = delete;
  ~PreprocessorSetup();

  LangOptions langOptions;
  ovra::IntrusiveRefCntPtr<vfs::InMemoryFileSystem> fileSystem;
  FileManager fileManager;
  RecordingDiagnosticConsumer consumer;
  DiagnosticsEngine diagnostics;
  SourceManager sourceManager;
  SimpleTargetInfo target;

  /// Adds a file to the in-memory file system (and the directories on its
  /// way); false when the file system refuses it.
  bool addFile(ovra::StringRef Path, ovra::StringRef Contents,
               time_t ModificationTime = 0);

  /// Adds the file and makes it the source manager's main file. Returns
  /// the invalid FileID when the file cannot be added or found.
  FileID setMainFile(ovra::StringRef Path, ovra::StringRef Contents);

  /// The identifier table, built from langOptions on first use.
  IdentifierTable &getIdentifiers();

  /// The settings record handed to the preprocessor.
  std::shared_ptr<PreprocessorSettings> settings;

  /// A preprocessor over these collaborators, made on first use (with
  /// HeaderSearch, which may be null, as its header search). Nothing is
  /// entered yet: see Preprocessor::EnterMainSourceFile.
  Preprocessor &getPreprocessor(HeaderSearchHooks *HeaderSearch = nullptr);

private:
  std::unique_ptr<IdentifierTable> identifiers;
  // Last, so that it goes before the collaborators it borrows.
  std::unique_ptr<Preprocessor> preprocessor;
};

} // namespace tresk

#endif // TRESK_PREPROCESSOR_PREPROCESSORSETUP_H
