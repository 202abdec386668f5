// Version text assembly.
#include "Basic/Version.h"

#include "Foundation/raw_ostream.h"

namespace tresk {

namespace {
// The keyword the version-control system would expand in this file; kept
// as a constant, it yields the path of the release the sources belong to.
constexpr const char *RepositoryKeyword =
    "$URL: https://source.tresk-format.invalid/zmo/tags/RELEASE_600/final/"
    "lib/Basic/Version.cpp $";
} // namespace

namespace detail {

std::string repositoryPathFromKeyword(ovra::StringRef K) {
  // The text starts right after "$URL" and ends before "/lib/Basic".
  size_t End = K.find("/lib/Basic");
  ovra::StringRef Path;
  if (End == ovra::StringRef::npos)
    Path = K.substr(4);
  else if (End >= 4)
    Path = K.slice(4, End);

  size_t Tools = Path.find("/src/tools/tresk");
  if (Tools != ovra::StringRef::npos)
    Path = Path.substr(0, Tools);

  size_t Marker = Path.find("zmo/");
  if (Marker != ovra::StringRef::npos)
    Path = Path.substr(Marker + 4);
  return Path.str();
}

std::string toolFullVersion(ovra::StringRef ToolName,
                            ovra::StringRef RepositoryPath) {
  std::string Buf;
  ovra::raw_string_ostream OS(Buf);
  OS << ToolName << " version " << TreskVersionString << " ";
  if (!RepositoryPath.empty())
    OS << "(" << RepositoryPath << ")";
  OS.flush();
  return Buf;
}

} // namespace detail

std::string getTreskRepositoryPath() {
  return detail::repositoryPathFromKeyword(RepositoryKeyword);
}

std::string getTreskFullRepositoryVersion() {
  std::string Path = getTreskRepositoryPath();
  if (Path.empty())
    return std::string();
  std::string Buf;
  ovra::raw_string_ostream OS(Buf);
  OS << "(" << Path << ")";
  OS.flush();
  return Buf;
}

std::string getTreskToolFullVersion(ovra::StringRef ToolName) {
  return detail::toolFullVersion(ToolName, getTreskRepositoryPath());
}

} // namespace tresk
