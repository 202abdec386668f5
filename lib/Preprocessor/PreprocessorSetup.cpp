//===- PreprocessorSetup.cpp - Collaborators of a preprocessing run -------===//

#include "Preprocessor/PreprocessorSetup.h"

#include "Foundation/SmallString.h"
#include "Preprocessor/Preprocessor.h"
#include "Preprocessor/PreprocessorSettings.h"
#include "System/MemoryBuffer.h"

#include <algorithm>

using namespace tresk;

// Assembles the collaborators of a preprocessing run over an in-memory file system and records
// what the run reports. Text added with addFile lives in that file system; setMainFile then finds
// it through the file manager and registers it with the source manager. The identifier table and
// the preprocessor are built on first request and reused afterwards, both from the same language
// options. Diagnostics reach the consumer, which stores them as formatted records for later
// inspection.
void RecordingDiagnosticConsumer::handleDiagnostic(DiagnosticIDs::Level Level,
                                                   const Diagnostic &Info) {
  Record R;
  R.id = Info.getID();
  R.level = Level;
  R.location = Info.getLocation();
  ovra::SmallString<128> Message;
  Info.FormatDiagnostic(Message);
  R.message.assign(Message.data(), Message.size());
  for (const CharSourceRange &Range : Info.getRanges())
    R.ranges.push_back(Range);
  for (const FixItHint &Hint : Info.getFixItHints())
    R.fixIts.push_back(Hint);
  records.push_back(std::move(R));
}

std::vector<unsigned> RecordingDiagnosticConsumer::ids() const {
  std::vector<unsigned> Result;
  for (const Record &R : records)
    Result.push_back(R.id);
  return Result;
}

SimpleTargetInfo::SimpleTargetInfo(ovra::StringRef Triple)
    : TargetInfo(ovra::Triple(Triple)) {
  threadLocalStorageSupported = true;
  intBits = 32;
  longBits = 64;
  longLongBits = 64;
  intMaxKind = IntSLong;
  wideCharKind = IntSInt;
  char16Kind = IntUShort;
  char32Kind = IntUInt;
}

bool SimpleTargetInfo::hasTargetFeature(ovra::StringRef Feature) const {
  // The query is recorded before the search, so names the target lacks are listed too, and
  // repeated queries appear repeatedly.
  featureQueries.push_back(Feature.str());
  return std::find(features.begin(), features.end(), Feature) != features.end();
}

PreprocessorSetup::PreprocessorSetup() : PreprocessorSetup(LangOptions()) {}

// Members are initialized in declaration order, so each one handed to a later constructor already
// exists. The consumer is itself a member, hence the engine is told not to own it; otherwise it
// would be destroyed twice.
PreprocessorSetup::PreprocessorSetup(const LangOptions &Opts)
    : langOptions(Opts), fileSystem(new vfs::InMemoryFileSystem()),
      fileManager(FileSystemOptions(), fileSystem),
      diagnostics(new DiagnosticIDs(), new DiagnosticOptions(), &consumer,
                  /*ShouldOwnClient=*/false),
      sourceManager(diagnostics, fileManager),
      settings(std::make_shared<PreprocessorSettings>()) {}

PreprocessorSetup::~PreprocessorSetup() = default;

bool PreprocessorSetup::addFile(ovra::StringRef Path, ovra::StringRef Contents,
                                time_t ModificationTime) {
  // The buffer is a copy, so the caller may release Contents once this returns.
  return fileSystem->addFile(
      Path, ModificationTime,
      ovra::MemoryBuffer::getMemBufferCopy(Contents, Path));
}

FileID PreprocessorSetup::setMainFile(ovra::StringRef Path,
                                      ovra::StringRef Contents) {
  if (!addFile(Path, Contents))
    return FileID();
  const FileEntry *Entry = fileManager.getFile(Path);
  if (!Entry)
    return FileID();
  FileID Main =
      sourceManager.createFileID(Entry, SourceLocation(), SrcMgr::C_User);
  sourceManager.setMainFileID(Main);
  return Main;
}

IdentifierTable &PreprocessorSetup::getIdentifiers() {
  if (!identifiers)
    identifiers.reset(new IdentifierTable(langOptions));
  return *identifiers;
}

Preprocessor &
PreprocessorSetup::getPreprocessor(HeaderSearchHooks *HeaderSearch) {
  // HeaderSearch counts only on the call that builds the preprocessor; later calls return the same
  // object and ignore their argument.
  if (!preprocessor)
    preprocessor.reset(new Preprocessor(settings, diagnostics, langOptions,
                                        target, sourceManager, getIdentifiers(),
                                        HeaderSearch));
  return *preprocessor;
}
