//===- StyleLookup.cpp - Language guess and style lookup ------------------===//
//
// getStyle picks the style for one file: inline YAML, a predefined name, or
// the nearest configuration file above the file, else the fallback style.
//
//===----------------------------------------------------------------------===//

#include "Basic/VirtualFileSystem.h"
#include "Foundation/SmallString.h"
#include "Style/Format.h"
#include "System/MemoryBuffer.h"
#include "System/Path.h"

namespace tresk {
namespace format {

using LK = FormatStyle::LanguageKind;

// Suffix case matters for Java and Objective-C but not for the other languages: "A.JS" gives
// JavaScript, while "A.JAVA" and "a.M" fall through to Cpp. Unknown or missing extensions also
// give Cpp, so callers cannot tell them from real C++ files.
LK getLanguageByFileName(ovra::StringRef FileName) {
  if (FileName.endswith(".java"))
    return LK::Java;
  if (FileName.endswith_lower(".js") || FileName.endswith_lower(".ts"))
    return LK::JavaScript;
  if (FileName.endswith(".m") || FileName.endswith(".mm"))
    return LK::ObjC;
  if (FileName.endswith_lower(".proto") ||
      FileName.endswith_lower(".protodevel"))
    return LK::Proto;
  if (FileName.endswith_lower(".textpb") ||
      FileName.endswith_lower(".pb.txt") ||
      FileName.endswith_lower(".textproto") ||
      FileName.endswith_lower(".asciipb"))
    return LK::TextProto;
  if (FileName.endswith_lower(".td"))
    return LK::Marlic;
  return LK::Cpp;
}

LK guessLanguage(ovra::StringRef FileName, ovra::StringRef Code) {
  LK Guess = getLanguageByFileName(FileName);
  // Headers get a second look at their text, as ".h" alone maps to Cpp. The first four markers
  // count only right after a newline; the last test catches an "@end" that closes a file without a
  // final newline.
  if (Guess == LK::Cpp && FileName.endswith(".h") &&
      (Code.contains("\n- (") || Code.contains("\n+ (") ||
       Code.contains("\n@end\n") || Code.contains("\n@end ") ||
       Code.endswith("@end")))
    return LK::ObjC;
  return Guess;
}

const char *getLanguageName(LK Language) {
  switch (Language) {
  case LK::Cpp:
    return "C++";
  case LK::Java:
    return "Java";
  case LK::JavaScript:
    return "JavaScript";
  case LK::ObjC:
    return "Objective-C";
  case LK::Proto:
    return "Proto";
  case LK::TextProto:
    return "TextProto";
  // Both share the final return, so an error about a ".td" file names its language "Unknown".
  case LK::None:
  case LK::Marlic:
    break;
  }
  return "Unknown";
}

static ovra::Error makeLookupError(const ovra::Twine &Message) {
  return ovra::createStringError(ovra::inconvertibleErrorCode(), Message);
}

/// Whether Path exists as a regular file (a directory of that name is not a
/// configuration file).
static bool isRegularFile(vfs::FileSystem &FS, const ovra::Twine &Path) {
  // A failed status call, as for a missing file, counts as "not there", so the search goes on.
  ovra::ErrorOr<vfs::Status> St = FS.status(Path);
  return St && St->isRegularFile();
}

ovra::ValueOrError<FormatStyle> getStyle(ovra::StringRef StyleName,
                                         ovra::StringRef FileName,
                                         ovra::StringRef FallbackStyleName,
                                         ovra::StringRef Code,
                                         vfs::FileSystem *FS) {
  // Declared outside the block so that the reference lasts until getStyle returns; the plain
  // pointer FS does not keep the file system alive.
  ovra::IntrusiveRefCntPtr<vfs::FileSystem> RealFS;
  if (!FS) {
    RealFS = vfs::getRealFileSystem();
    FS = RealFS.get();
  }

  LK Language = guessLanguage(FileName, Code);
  FormatStyle Style = getOVRAStyle();
  // Must precede the parsing: parseConfiguration gets no separate language argument, only Style.
  Style.Language = Language;

  FormatStyle FallbackStyle = getNoStyle();
  // Resolved first, so an unknown fallback name is an error even when StyleName is inline YAML or
  // predefined and the fallback would go unused.
  if (!getPredefinedStyle(FallbackStyleName, Language, &FallbackStyle))
    return makeLookupError("Invalid fallback style \"" + FallbackStyleName);

  if (StyleName.startswith("{")) {
    if (std::error_code EC = parseConfiguration(StyleName, &Style))
      return makeLookupError("Error parsing -style: " + EC.message());
    return Style;
  }

  if (!StyleName.equals_lower("file")) {
    if (!getPredefinedStyle(StyleName, Language, &Style))
      return makeLookupError("Invalid value for -style");
    return Style;
  }

  ovra::SmallString<128> AbsolutePath(FileName);
  if (std::error_code EC = FS->makeAbsolute(AbsolutePath))
    return makeLookupError(EC.message());
  // Fold "." and ".." so that the walk visits only real ancestors of the
  // file: "/p/build/../src/x.cc" must not consult "/p/build".
  ovra::sys::path::remove_dots(AbsolutePath, /*RemoveDotDot=*/true);

  std::string UnsuitableFiles;
  ovra::SmallString<128> ConfigFile;
  // Directory is a view into AbsolutePath, so that buffer must not change during the walk.
  // "/p/src/x.cc" is followed by "/p/src", "/p" and "/", whose parent is empty and ends the loop.
  for (ovra::StringRef Directory = AbsolutePath; !Directory.empty();
       Directory = ovra::sys::path::parent_path(Directory)) {
    ovra::ErrorOr<vfs::Status> DirStatus = FS->status(Directory);
    // The walk starts at the file name itself, which is normally skipped here; if it names a
    // directory, that directory is searched first.
    if (!DirStatus || !DirStatus->isDirectory())
      continue;

    ConfigFile = Directory;
    ovra::sys::path::append(ConfigFile, ".tresk-format");
    bool Found = isRegularFile(*FS, ConfigFile);
    // The dotted name wins when both exist. ConfigFile is rebuilt from Directory because append
    // changed it in place.
    if (!Found) {
      ConfigFile = Directory;
      ovra::sys::path::append(ConfigFile, "_tresk-format");
      Found = isRegularFile(*FS, ConfigFile);
    }
    if (!Found)
      continue;

    ovra::ErrorOr<std::unique_ptr<ovra::MemoryBuffer>> Text =
        FS->getBufferForFile(ConfigFile);
    if (std::error_code EC = Text.getError())
      return makeLookupError(EC.message());

    std::error_code EC = parseConfiguration((*Text)->getBuffer(), &Style);
    if (!EC)
      return Style;
    // Only Unsuitable lets the walk go on to the parent; other parse errors end the lookup.
    if (EC != ParseError::Unsuitable)
      return makeLookupError("Error reading " + ConfigFile.str() + ": " +
                             EC.message());
    if (!UnsuitableFiles.empty())
      UnsuitableFiles += ", ";
    UnsuitableFiles += std::string(ConfigFile.str());
  }

  // The fallback applies only when no configuration file was found. Files found but unsuitable
  // give an error that lists them, nearest first.
  if (!UnsuitableFiles.empty())
    return makeLookupError(
        ovra::Twine("Configuration file(s) do(es) not support ") +
        getLanguageName(Language) + ": " + UnsuitableFiles);
  return FallbackStyle;
}

} // namespace format
} // namespace tresk
