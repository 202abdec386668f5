//===- TreskFormat.cpp - The tresk-format command-line tool ---------------===//
//
// Formats standard input or each named file: reads the text, turns byte or
// line ranges into byte ranges, looks the style up, sorts includes, runs the
// reformat pipeline and writes the result to standard output, over the
// file, or as XML replacements for an editor. Every failure of one input is
// reported on standard error and makes the exit status 1; the other inputs
// are still formatted.
//
//===----------------------------------------------------------------------===//

#include "Basic/Diagnostic.h"
#include "Basic/DiagnosticIDs.h"
#include "Basic/DiagnosticOptions.h"
#include "Basic/FileManager.h"
#include "Basic/LangOptions.h"
#include "Basic/SourceManager.h"
#include "Basic/Version.h"
#include "Basic/VirtualFileSystem.h"
#include "Edits/Replacement.h"
#include "Edits/Rewriter.h"
#include "Engine/AffectedRangeManager.h"
#include "Foundation/Error.h"
#include "Foundation/IntrusiveRefCntPtr.h"
#include "Foundation/SmallString.h"
#include "Foundation/StringRef.h"
#include "Foundation/raw_ostream.h"
#include "Passes/IncludeSorter.h"
#include "Passes/Reformat.h"
#include "Style/Format.h"
#include "System/CommandLine.h"
#include "System/FileSystem.h"
#include "System/MemoryBuffer.h"
#include "System/Signals.h"

#include <climits>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <vector>

using namespace ovra;
using tresk::Diagnostic;
using tresk::DiagnosticConsumer;
using tresk::DiagnosticIDs;
using tresk::FileID;
using tresk::FileManager;
using tresk::RewriteBuffer;
using tresk::SourceManager;

namespace tresk {
namespace format {

// The -style help, shared with the style component's documentation of the
// style selection strings.
const char *StyleOptionHelpDescription =
    "Coding style, currently supports:\n"
    "  OVRA, Google, Chromium, Mozilla, WebKit.\n"
    "Use -style=file to load style configuration from\n"
    ".tresk-format file located in one of the parent\n"
    "directories of the source file (or current\n"
    "directory for stdin).\n"
    "Use -style=\"{key: value, ...}\" to set specific\n"
    "parameters, e.g.:\n"
    "  -style=\"{BasedOnStyle: ovra, IndentWidth: 8}\"";

} // namespace format
} // namespace tresk

// Hidden from the help; -help itself is the generic option.
static cl::opt<bool> Help("h", cl::desc("Alias for -help"), cl::Hidden);

static cl::OptionCategory TreskFormatCategory("Tresk-format options");

static cl::list<unsigned>
    Offsets("offset",
            cl::desc("Format a range starting at this byte offset.\n"
                     "Multiple ranges can be formatted by specifying\n"
                     "several -offset and -length pairs.\n"
                     "Can only be used with one input file."),
            cl::cat(TreskFormatCategory));
static cl::list<unsigned>
    Lengths("length",
            cl::desc("Format a range of this length (in bytes).\n"
                     "Multiple ranges can be formatted by specifying\n"
                     "several -offset and -length pairs.\n"
                     "When only a single -offset is specified without\n"
                     "-length, tresk-format will format up to the end\n"
                     "of the file.\n"
                     "Can only be used with one input file."),
            cl::cat(TreskFormatCategory));
static cl::list<std::string>
    LineRanges("lines",
               cl::desc("<start line>:<end line> - format a range of\n"
                        "lines (both 1-based).\n"
                        "Multiple ranges can be formatted by specifying\n"
                        "several -lines arguments.\n"
                        "Can't be used with -offset and -length.\n"
                        "Can only be used with one input file."),
               cl::cat(TreskFormatCategory));
static cl::opt<std::string>
    Style("style", cl::desc(tresk::format::StyleOptionHelpDescription),
          cl::init("file"), cl::cat(TreskFormatCategory));
static cl::opt<std::string>
    FallbackStyle("fallback-style",
                  cl::desc("The name of the predefined style used as a\n"
                           "fallback in case tresk-format is invoked with\n"
                           "-style=file, but can not find the .tresk-format\n"
                           "file to use.\n"
                           "Use -fallback-style=none to skip formatting."),
                  cl::init("OVRA"), cl::cat(TreskFormatCategory));
static cl::opt<std::string> AssumeFileName(
    "assume-filename",
    cl::desc("When reading from stdin, tresk-format assumes this\n"
             "filename to look for a style config file (with\n"
             "-style=file) and to determine the language."),
    cl::init("<stdin>"), cl::cat(TreskFormatCategory));
static cl::opt<bool> Inplace("i",
                             cl::desc("Inplace edit <file>s, if specified."),
                             cl::cat(TreskFormatCategory));
static cl::opt<bool> OutputXML("output-replacements-xml",
                               cl::desc("Output replacements as XML."),
                               cl::cat(TreskFormatCategory));
static cl::opt<bool>
    DumpConfig("dump-config",
               cl::desc("Dump configuration options to stdout and exit.\n"
                        "Can be used with -style option."),
               cl::cat(TreskFormatCategory));
static cl::opt<unsigned>
    Cursor("cursor",
           cl::desc("The position of the cursor when invoking\n"
                    "tresk-format from an editor integration"),
           cl::init(0), cl::cat(TreskFormatCategory));
static cl::opt<bool> SortIncludes(
    "sort-includes",
    cl::desc("If set, overrides the include sorting behavior determined by "
             "the SortIncludes style flag"),
    cl::cat(TreskFormatCategory));
static cl::opt<bool> Verbose("verbose",
                             cl::desc("If set, shows the list of processed "
                                      "files"),
                             cl::cat(TreskFormatCategory));
static cl::list<std::string> FileNames(cl::Positional, cl::desc("[<file> ...]"),
                                       cl::cat(TreskFormatCategory));

namespace tresk {
namespace format {

/// Registers Source (not owned; its bytes are copied) as FileName in MemFS
/// and returns its new FileID in Sources, invalid when that fails.
FileID createInMemoryFile(StringRef FileName, MemoryBuffer *Source,
                          SourceManager &Sources, FileManager &Files,
                          vfs::InMemoryFileSystem *MemFS);

/// Formats one input ("-" for standard input); true when it failed.
bool format(StringRef FileName);

namespace {

/// The diagnostics engine of a scratch source model: no consumer, so the
/// model's own complaints are never shown.
DiagnosticsEngine *makeSilentDiagnostics() {
  return new DiagnosticsEngine(
      IntrusiveRefCntPtr<DiagnosticIDs>(new DiagnosticIDs),
      new DiagnosticOptions);
}

/// A source model over one in-memory file system, released as a whole.
struct ScratchSources {
  ScratchSources()
      : MemFS(new vfs::InMemoryFileSystem), Files(FileSystemOptions(), MemFS),
        Diagnostics(makeSilentDiagnostics()), Sources(*Diagnostics, Files) {}

  IntrusiveRefCntPtr<vfs::InMemoryFileSystem> MemFS;
  FileManager Files;
  std::unique_ptr<DiagnosticsEngine> Diagnostics;
  SourceManager Sources;
};

/// Writes what goes wrong while files are replaced to standard error.
class InPlaceErrorPrinter : public DiagnosticConsumer {
public:
  void handleDiagnostic(DiagnosticIDs::Level, const Diagnostic &Info) override {
    SmallString<256> Message;
    Info.FormatDiagnostic(Message);
    errs() << "error: " << Message << "\n";
  }
};

/// The name the style lookup, the sorters and the passes see for FileName.
StringRef assumedFileName(StringRef FileName) {
  if (FileName != "-")
    return FileName;
  // An empty name would leave every replacement without a file to apply
  // to, so it stands for standard input like the default does.
  StringRef Assumed = AssumeFileName;
  return Assumed.empty() ? StringRef("<stdin>") : Assumed;
}

// Whether Edits would all apply to the file ID of Sources as a rewriter
// applies them, and in order (tooling::appliesInOrder): then the edited
// text can be written in one walk.
bool editsApplyInOrder(const tooling::Replacements &Edits,
                       SourceManager &Sources, FileID ID) {
  if (Edits.empty())
    return true;
  StringRef Path = Edits.begin()->getFilePath();
  if (Path.empty())
    return false;
  const FileEntry *Entry = Sources.getFileManager().getFile(
      Path, /*OpenFile=*/false, /*CacheFailure=*/true);
  // A set's edits share one path: the first names them all.
  if (!Entry || Sources.translateFile(Entry) != ID)
    return false;
  return tooling::appliesInOrder(Edits, Sources.getFileIDSize(ID));
}

// The ranges from -lines, through the scratch model's line table.
bool fillLineRanges(MemoryBuffer *Code, std::vector<tooling::Range> &Ranges) {
  ScratchSources Scratch;
  FileID ID = createInMemoryFile("<irrelevant>", Code, Scratch.Sources,
                                 Scratch.Files, Scratch.MemFS.get());
  if (ID.isInvalid())
    return true;
  for (const std::string &Pair : LineRanges) {
    std::pair<StringRef, StringRef> Parts = StringRef(Pair).split(':');
    unsigned FromLine, ToLine;
    if (Parts.first.getAsInteger(0, FromLine) ||
        Parts.second.getAsInteger(0, ToLine)) {
      errs() << "error: invalid <start line>:<end line> pair\n";
      return true;
    }
    if (FromLine > ToLine) {
      errs() << "error: start line should be less than end line\n";
      return true;
    }
    // Lines count from 1; the line table must never be asked for line 0.
    if (FromLine == 0) {
      errs() << "error: invalid <start line>:<end line> pair\n";
      return true;
    }
    SourceLocation Start = Scratch.Sources.translateLineCol(ID, FromLine, 1);
    SourceLocation End = Scratch.Sources.translateLineCol(ID, ToLine, UINT_MAX);
    if (Start.isInvalid() || End.isInvalid())
      return true;
    unsigned Offset = Scratch.Sources.getFileOffset(Start);
    unsigned EndOffset = Scratch.Sources.getFileOffset(End);
    // The line just past a final line break starts after the last byte,
    // where a later line ends; the range is then empty, never a wrapped
    // length of about 4 GiB that every later stage would carry.
    unsigned Length = EndOffset > Offset ? EndOffset - Offset : 0;
    Ranges.push_back(tooling::Range(Offset, Length));
  }
  return false;
}

// Returns true on error.
bool fillRanges(MemoryBuffer *Code, std::vector<tooling::Range> &Ranges) {
  if (!LineRanges.empty()) {
    if (!Offsets.empty() || !Lengths.empty()) {
      errs() << "error: cannot use -lines with -offset/-length\n";
      return true;
    }
    return fillLineRanges(Code, Ranges);
  }

  // Stays in the option, so later inputs see the same whole-input range.
  if (Offsets.empty())
    Offsets.addValue(0u);
  if (Offsets.size() != Lengths.size() &&
      !(Offsets.size() == 1 && Lengths.empty())) {
    errs() << "error: number of -offset and -length arguments must match.\n";
    return true;
  }
  uint64_t Size = Code->getBufferSize();
  for (size_t I = 0, E = Offsets.size(); I != E; ++I) {
    unsigned Offset = Offsets[I];
    if (Offset >= Size) {
      errs() << "error: offset " << Offset << " is outside the file\n";
      return true;
    }
    unsigned Length;
    if (I < Lengths.size()) {
      Length = Lengths[I];
      uint64_t End = uint64_t(Offset) + Length;
      if (End > Size) {
        errs() << "error: invalid length " << Length << ", offset + length ("
               << End << ") is outside the file.\n";
        return true;
      }
    } else {
      Length = static_cast<unsigned>(Size - Offset);
    }
    Ranges.push_back(tooling::Range(Offset, Length));
  }
  return false;
}

void outputReplacementXML(StringRef Text) {
  // Only what would break the element's text is escaped; the rest, quotes
  // and '>' included, is written as it is.
  size_t From = 0;
  size_t Index;
  while ((Index = Text.find_first_of("\n\r<&", From)) != StringRef::npos) {
    outs() << Text.substr(From, Index - From);
    switch (Text[Index]) {
    case '\n':
      outs() << "&#10;";
      break;
    case '\r':
      outs() << "&#13;";
      break;
    case '<':
      outs() << "&lt;";
      break;
    case '&':
      outs() << "&amp;";
      break;
    }
    From = Index + 1;
  }
  outs() << Text.substr(From);
}

void outputReplacementsXML(const tooling::Replacements &Replaces,
                           const FormattingAttemptStatus &Status,
                           unsigned CursorPosition) {
  outs() << "<?xml version='1.0'?>\n<replacements "
            "xml:space='preserve' incomplete_format='"
         << (Status.FormatComplete ? "false" : "true") << "'";
  if (!Status.FormatComplete)
    outs() << " line='" << Status.Line << "'";
  outs() << ">\n";
  if (Cursor.getNumOccurrences() != 0)
    outs() << "<cursor>" << CursorPosition << "</cursor>\n";
  for (const tooling::Replacement &R : Replaces) {
    outs() << "<replacement offset='" << R.getOffset() << "' length='"
           << R.getLength() << "'>";
    outputReplacementXML(R.getReplacementText());
    outs() << "</replacement>\n";
  }
  outs() << "</replacements>\n";
}

/// The cursor line that goes before the text, when -cursor was given.
void outputCursor(unsigned CursorPosition,
                  const FormattingAttemptStatus &Status) {
  if (Cursor.getNumOccurrences() == 0)
    return;
  outs() << "{ \"Cursor\": " << CursorPosition << ", \"IncompleteFormat\": "
         << (Status.FormatComplete ? "false" : "true");
  if (!Status.FormatComplete)
    outs() << ", \"Line\": " << Status.Line;
  outs() << " }\n";
}

} // namespace

FileID createInMemoryFile(StringRef FileName, MemoryBuffer *Source,
                          SourceManager &Sources, FileManager &Files,
                          vfs::InMemoryFileSystem *MemFS) {
  MemFS->addFileNoOwn(FileName, 0, Source);
  const FileEntry *Entry =
      Files.getFile(FileName, /*OpenFile=*/false, /*CacheFailure=*/true);
  return Sources.createFileID(Entry, SourceLocation(), SrcMgr::C_User);
}

// Returns true on error.
bool format(StringRef FileName) {
  bool ReadForRewrite = Inplace && !OutputXML;
  if (ReadForRewrite && FileName == "-") {
    errs() << "error: cannot use -i when reading from stdin.\n";
    return true;
  }
  if (ReadForRewrite) {
    // Only a regular file can take its formatted text back: a pipe or a
    // device would be replaced by a plain file, and reading one may never
    // end.
    sys::fs::file_status FileStatus;
    if (!sys::fs::status(FileName, FileStatus) &&
        sys::fs::is_other(FileStatus)) {
      errs() << "error: cannot edit " << FileName
             << " in place: not a regular file\n";
      return true;
    }
  }
  // Read, not mapped, when the file is about to be replaced.
  ErrorOr<std::unique_ptr<MemoryBuffer>> CodeOrErr =
      ReadForRewrite ? MemoryBuffer::getFileAsStream(FileName)
                     : MemoryBuffer::getFileOrSTDIN(FileName);
  if (std::error_code EC = CodeOrErr.getError()) {
    errs() << EC.message() << "\n";
    return true;
  }
  std::unique_ptr<MemoryBuffer> Code = std::move(CodeOrErr.get());
  if (Code->getBufferSize() == 0)
    return false; // nothing to format, nothing to print

  std::vector<tooling::Range> Ranges;
  if (fillRanges(Code.get(), Ranges))
    return true;

  StringRef AssumedFileName = assumedFileName(FileName);
  ValueOrError<FormatStyle> FormatStyleOrErr =
      getStyle(Style, AssumedFileName, FallbackStyle, Code->getBuffer());
  if (!FormatStyleOrErr) {
    errs() << toString(FormatStyleOrErr.takeError()) << "\n";
    return true;
  }
  FormatStyle &FileStyle = *FormatStyleOrErr;
  if (SortIncludes.getNumOccurrences() != 0)
    FileStyle.SortIncludes = SortIncludes;

  unsigned CursorPosition = Cursor;
  // A read buffer ends in a NUL, so the sorter reads it in place; a mapped
  // one is copied (see below).
  tooling::Replacements Replaces = sortIncludes(
      FileStyle, Code->getBuffer(), Ranges, AssumedFileName, &CursorPosition,
      Code->getBufferKind() != MemoryBuffer::MemoryBuffer_MMap);
  // Without include edits the buffer itself is formatted; with them the
  // sorted text is, and the input buffer goes before formatting starts, so
  // only one copy of the text lives through formatting either way.
  std::string SortedCode;
  std::unique_ptr<MemoryBuffer> FormatBuffer;
  if (!Replaces.empty()) {
    ValueOrError<std::string> ChangedCode =
        applyFixes(Code->getBuffer(), Replaces);
    if (!ChangedCode) {
      errs() << toString(ChangedCode.takeError()) << "\n";
      return true;
    }
    SortedCode = std::move(*ChangedCode);
    FormatBuffer =
        MemoryBuffer::getMemBuffer(SortedCode, Code->getBufferIdentifier(),
                                   /*RequiresNullTerminator=*/false);
    Code.reset();
  } else {
    FormatBuffer = std::move(Code);
  }
  StringRef FormatInput = FormatBuffer->getBuffer();
  std::vector<tooling::Range> SortedRanges =
      tooling::calculateRangesAfterReplacements(Replaces, Ranges);

  FormattingAttemptStatus Status;
  if (OutputXML) {
    // Both texts end in a NUL (a file buffer keeps its terminator, a string
    // has one), so the passes read the text here instead of a copy. A
    // mapped file is copied all the same: another process may append to it
    // while it is read, and the lexer must not lose its terminator.
    tooling::Replacements FormatChanges =
        FormatBuffer->getBufferKind() == MemoryBuffer::MemoryBuffer_MMap
            ? reformat(FileStyle, FormatInput, SortedRanges, AssumedFileName,
                       &Status)
            : reformatTerminated(FileStyle, FormatInput, SortedRanges,
                                 AssumedFileName, &Status);
    CursorPosition = FormatChanges.getShiftedCodePosition(CursorPosition);
    // The edits are offsets into the input as read.
    outputReplacementsXML(Replaces.merge(FormatChanges), Status,
                          CursorPosition);
    return false;
  }

  // The passes take the text over and hand back the text they formatted
  // last with its edits, so only the text they work on lives while they
  // run. A buffer is copied first: a mapped file may change while it is
  // read.
  std::string BufferName = FormatBuffer->getBufferIdentifier().str();
  std::string Text =
      Replaces.empty() ? FormatInput.str() : std::move(SortedCode);
  FormatBuffer.reset();
  Code.reset();
  tooling::Replacements LastEdits;
  // The position is written only when one was asked for.
  const bool Edited = reformatForWriting(
      FileStyle, Text, SortedRanges, LastEdits,
      Cursor.getNumOccurrences() != 0 ? &CursorPosition : nullptr,
      AssumedFileName, &Status);

  // The text is written as the last edits leave it; the earlier ones (the
  // include edits among them) are in it already.
  FormatBuffer = MemoryBuffer::getMemBuffer(Text, BufferName,
                                            /*RequiresNullTerminator=*/false);
  // Outlives the output model that may report to it.
  InPlaceErrorPrinter Printer;
  ScratchSources Output;
  FileID ID =
      createInMemoryFile(AssumedFileName, FormatBuffer.get(), Output.Sources,
                         Output.Files, Output.MemFS.get());
  if (ID.isInvalid()) {
    if (Inplace) {
      // Nothing could be written without losing the edits.
      errs() << "error: cannot register " << AssumedFileName
             << " for rewriting\n";
      return true;
    }
    // Standard input assumed to be a name no file can have (a directory,
    // say): the edits go straight into the text.
    ValueOrError<std::string> Formatted =
        tooling::applyAllReplacements(Text, LastEdits);
    if (!Formatted) {
      errs() << toString(Formatted.takeError()) << "\n";
      return true;
    }
    outputCursor(CursorPosition, Status);
    outs() << *Formatted;
    return false;
  }
  // Written to standard output, the edits need no rewriter: its rope costs
  // more than the walk over the text.
  const bool WriteInOrder =
      !Inplace && editsApplyInOrder(LastEdits, Output.Sources, ID);
  Rewriter Rewrite(Output.Sources, LangOptions());
  if (!WriteInOrder && !tooling::applyAllReplacements(LastEdits, Rewrite)) {
    errs() << "error: the replacements cannot be applied to " << AssumedFileName
           << "\n";
    return true;
  }
  // A file with any edit is rewritten, also when the last pass made none.
  if (Inplace && (!Replaces.empty() || Edited))
    Rewrite.getEditBuffer(ID);
  if (Inplace) {
    // A file left as it was is said so, with the reason.
    Output.Diagnostics->setClient(&Printer, /*ShouldOwnClient=*/false);
    return Rewrite.overwriteChangedFiles();
  }
  if (WriteInOrder) {
    // The walk writes from the text itself, fetched before the cursor line
    // goes out (fetching it may fail).
    StringRef Input = Output.Sources.getBufferData(ID);
    outputCursor(CursorPosition, Status);
    tooling::writeAppliedInOrder(Input, LastEdits, outs());
    return false;
  }
  // The text is made before the cursor line goes out: an editor must never
  // get a cursor for text that then fails to come.
  const RewriteBuffer &Formatted = Rewrite.getEditBuffer(ID);
  outputCursor(CursorPosition, Status);
  Formatted.write(outs());
  return false;
}

} // namespace format
} // namespace tresk

static void PrintVersion(raw_ostream &OS) {
  OS << tresk::getTreskToolFullVersion("tresk-format") << '\n';
}

// Formats one file as format() does; when the memory runs out (options
// such as a huge indent width can ask for gigabytes of output), the file is
// left as it was and reported, and the next file is still formatted.
static bool formatOrReport(StringRef FileName) {
  try {
    return tresk::format::format(FileName);
  } catch (const std::bad_alloc &) {
    errs() << "error: out of memory while formatting " << FileName << "\n";
    return true;
  }
}

int main(int argc, const char **argv) {
  // The option parser needs a program name; a bare exec may pass none.
  static const char *const FallbackArgv[] = {"tresk-format", nullptr};
  if (argc < 1 || !argv[0]) {
    argc = 1;
    argv = const_cast<const char **>(FallbackArgv);
  }
  sys::PrintStackTraceOnErrorSignal(argv[0]);

  cl::HideUnrelatedOptions(TreskFormatCategory);
  cl::SetVersionPrinter(PrintVersion);
  cl::ParseCommandLineOptions(
      argc, argv,
      "A tool to format C/C++/Java/JavaScript/Objective-C/Protobuf code.\n\n"
      "If no arguments are specified, it formats the code from standard "
      "input\n"
      "and writes the result to the standard output.\n"
      "If <file>s are given, it reformats the files. If -i is specified\n"
      "together with <file>s, the files are edited in-place. Otherwise, the\n"
      "result is written to the standard output.\n");

  if (Help) {
    cl::PrintHelpMessage();
    return 0;
  }

  if (DumpConfig) {
    StringRef FileName = FileNames.empty() ? tresk::format::assumedFileName("-")
                                           : StringRef(FileNames[0]);
    ValueOrError<tresk::format::FormatStyle> FormatStyle =
        tresk::format::getStyle(Style, FileName, FallbackStyle, "");
    if (!FormatStyle) {
      errs() << toString(FormatStyle.takeError()) << "\n";
      return 1;
    }
    outs() << tresk::format::configurationAsText(*FormatStyle) << "\n";
    return 0;
  }

  if (FileNames.empty())
    return formatOrReport("-") ? 1 : 0;

  if (FileNames.size() != 1 &&
      (!Offsets.empty() || !Lengths.empty() || !LineRanges.empty())) {
    errs() << "error: -offset, -length and -lines can only be used for "
              "single file.\n";
    return 1;
  }

  bool Error = false;
  for (const std::string &FileName : FileNames) {
    if (Verbose)
      errs() << "Formatting " << FileName << "\n";
    Error |= formatOrReport(FileName);
  }
  return Error ? 1 : 0;
}
