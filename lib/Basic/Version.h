// The version text the tool prints for "version": the tool name, the
// version number and, in parentheses, the repository path the sources were
// built from. All results are fresh strings owned by the caller.
#ifndef TRESK_BASIC_VERSION_H
#define TRESK_BASIC_VERSION_H

#include "Foundation/StringRef.h"

#include <string>

namespace tresk {

/// The version number text, "6.0.0".
constexpr const char *TreskVersionString = "6.0.0";

/// The repository path ("tags/RELEASE_600/final"), possibly empty.
std::string getTreskRepositoryPath();

/// "(" + path + ")", or the empty text for an empty path.
std::string getTreskFullRepositoryVersion();

/// ToolName + " version 6.0.0 " + getTreskFullRepositoryVersion().
std::string getTreskToolFullVersion(ovra::StringRef ToolName);

namespace detail {
/// The repository path cut out of a version-control keyword text of the
/// form "$URL: <address>/lib/Basic/<file> $".
std::string repositoryPathFromKeyword(ovra::StringRef Keyword);
/// getTreskToolFullVersion with the repository path given.
std::string toolFullVersion(ovra::StringRef ToolName,
                            ovra::StringRef RepositoryPath);
} // namespace detail

} // namespace tresk

#endif // TRESK_BASIC_VERSION_H
