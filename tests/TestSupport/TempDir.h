// A fresh temporary directory for tests that touch the real file system.
// It lives under $TMPDIR (else /tmp) and is removed with its contents when
// the object dies; nothing outside it is touched.
#ifndef TRESK_TESTS_TESTSUPPORT_TEMPDIR_H
#define TRESK_TESTS_TESTSUPPORT_TEMPDIR_H

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

/// Removes Path and, for a directory, everything below it; links are
/// removed, never followed.
inline void removeTree(const std::string &Path) {
  struct stat St;
  if (::lstat(Path.c_str(), &St) != 0)
    return;
  if (S_ISDIR(St.st_mode)) {
    if (DIR *D = ::opendir(Path.c_str())) {
      while (struct dirent *E = ::readdir(D)) {
        if (!std::strcmp(E->d_name, ".") || !std::strcmp(E->d_name, ".."))
          continue;
        removeTree(Path + "/" + E->d_name);
      }
      ::closedir(D);
    }
    ::rmdir(Path.c_str());
  } else {
    ::unlink(Path.c_str());
  }
}

class TempDir {
public:
  explicit TempDir(const char *Tag = "tresk-test") {
    const char *Base = std::getenv("TMPDIR");
    std::string Model =
        std::string(Base && *Base ? Base : "/tmp") + "/" + Tag + "-XXXXXX";
    if (char *P = ::mkdtemp(&Model[0]))
      Path = P;
  }
  ~TempDir() {
    if (!Path.empty())
      removeTree(Path);
  }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  bool ok() const { return !Path.empty(); }
  const std::string &path() const { return Path; }
  std::string operator/(const std::string &Name) const {
    return Path + "/" + Name;
  }
  /// Writes Text to Name inside the directory; false on any failure.
  bool write(const std::string &Name, const std::string &Text) const {
    FILE *F = std::fopen((*this / Name).c_str(), "wb");
    if (!F)
      return false;
    bool Ok = std::fwrite(Text.data(), 1, Text.size(), F) == Text.size();
    return std::fclose(F) == 0 && Ok;
  }
  bool mkdir(const std::string &Name) const {
    return ::mkdir((*this / Name).c_str(), 0755) == 0;
  }

private:
  std::string Path;
};

} // namespace testsupport

#endif
