//===- StdHeaders.h - Large real C++ input for the benchmarks ---*- C++ -*-===//
//
// The benchmarks read the C++ standard-library headers found directly in
// the newest /usr/include/c++/<version> directory, as data only, and
// concatenate them in name order.
//
//===----------------------------------------------------------------------===//

#ifndef TRESK_TESTSUPPORT_STDHEADERS_H
#define TRESK_TESTSUPPORT_STDHEADERS_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace testsupport {

inline std::string readWholeFile(const std::string &Path) {
  std::string Text;
  if (FILE *F = std::fopen(Path.c_str(), "rb")) {
    char Buf[65536];
    size_t N;
    while ((N = std::fread(Buf, 1, sizeof(Buf), F)) > 0)
      Text.append(Buf, N);
    std::fclose(F);
  }
  return Text;
}

/// The newest version directory under /usr/include/c++, or "".
inline std::string stdHeaderDir() {
  const std::string Root = "/usr/include/c++";
  std::string Best;
  if (DIR *D = opendir(Root.c_str())) {
    while (dirent *E = readdir(D)) {
      std::string Name = E->d_name;
      struct stat St;
      if (Name.empty() || Name[0] == '.' ||
          stat((Root + "/" + Name).c_str(), &St) != 0 || !S_ISDIR(St.st_mode))
        continue;
      if (Best.empty() || std::atoi(Name.c_str()) > std::atoi(Best.c_str()))
        Best = Name;
    }
    closedir(D);
  }
  return Best.empty() ? std::string() : Root + "/" + Best;
}

/// The regular files directly in Dir, in name order, concatenated; Count
/// is set to their number.
inline std::string concatenateHeaders(const std::string &Dir, size_t &Count) {
  std::vector<std::string> Names;
  if (DIR *D = opendir(Dir.c_str())) {
    while (dirent *E = readdir(D)) {
      std::string Path = Dir + "/" + E->d_name;
      struct stat St;
      if (E->d_name[0] != '.' && stat(Path.c_str(), &St) == 0 &&
          S_ISREG(St.st_mode))
        Names.push_back(Path);
    }
    closedir(D);
  }
  std::sort(Names.begin(), Names.end());
  std::string Text;
  for (const std::string &Path : Names)
    Text += readWholeFile(Path);
  Count = Names.size();
  return Text;
}

} // namespace testsupport

#endif // TRESK_TESTSUPPORT_STDHEADERS_H
