// Textual path manipulation in POSIX and Windows syntax.

#include "System/Path.h"

#include "Foundation/SmallString.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

using namespace ovra;
using namespace ovra::sys;
using namespace ovra::sys::path;

namespace {

// Splits, tests and rewrites paths as text; the process environment matters only to native(), for
// a leading "~", and to system_temp_directory(). The helpers here find separators, the root and
// the last component, the two iterators step with them, and the root, parent, filename and
// extension queries build on both. Query results are mostly views into the caller's path, which
// must outlive them, while the editing functions change the caller's vector in place.
const size_t npos = StringRef::npos;

inline bool isWindows(Style S) { return S == Style::windows; }

inline bool isSep(char C, Style S) {
  return C == '/' || (C == '\\' && isWindows(S));
}

inline char preferredSeparator(Style S) { return isWindows(S) ? '\\' : '/'; }

// Clamps both bounds, so an End of npos means the rest of the string and a Start beyond End gives
// an empty view; callers pass search results straight in.
StringRef slice(StringRef Str, size_t Start, size_t End) {
  if (End > Str.size())
    End = Str.size();
  if (Start > End)
    Start = End;
  return StringRef(Str.data() + Start, End - Start);
}

size_t findFirstSep(StringRef Str, size_t From, Style S) {
  for (size_t I = From; I < Str.size(); ++I)
    if (isSep(Str[I], S))
      return I;
  return npos;
}

size_t findLastSep(StringRef Str, Style S) {
  for (size_t I = Str.size(); I > 0; --I)
    if (isSep(Str[I - 1], S))
      return I - 1;
  return npos;
}

size_t findLastChar(StringRef Str, char C) {
  for (size_t I = Str.size(); I > 0; --I)
    if (Str[I - 1] == C)
      return I - 1;
  return npos;
}

// "//net": more than two characters, a doubled separator, then a name.
bool isNetworkName(StringRef C, Style S) {
  return C.size() > 2 && isSep(C[0], S) && C[1] == C[0] && !isSep(C[2], S);
}

bool isDriveName(StringRef C, Style S) {
  return isWindows(S) && !C.empty() && C[C.size() - 1] == ':';
}

// Tries the longer roots first: "c:/a" gives "c:" under Windows rules, "//net/a" gives "//net",
// "/a" gives "/" and "a/b" gives "a". Testing for a single separator earlier would cut a network
// name down to "/".
StringRef findFirstComponent(StringRef Path, Style S) {
  if (Path.empty())
    return Path;
  // The cast is needed because isalpha is undefined for negative char values.
  if (isWindows(S) && Path.size() >= 2 &&
      std::isalpha(static_cast<unsigned char>(Path[0])) && Path[1] == ':')
    return slice(Path, 0, 2);
  if (isNetworkName(Path, S))
    return slice(Path, 0, findFirstSep(Path, 2, S));
  if (isSep(Path[0], S))
    return slice(Path, 0, 1);
  return slice(Path, 0, findFirstSep(Path, 0, S));
}

// Where the last component starts.
size_t filenamePos(StringRef Str, Style S) {
  if (Str.size() == 2 && isSep(Str[0], S) && Str[0] == Str[1])
    return 0;
  if (!Str.empty() && isSep(Str[Str.size() - 1], S))
    return Str.size() - 1;
  size_t Pos = findLastSep(Str, S);
  if (isWindows(S) && Pos == npos && Str.size() >= 3)
    Pos = findLastChar(slice(Str, 0, Str.size() - 2), ':');
  // In "//net" the last separator is at 1, and both separators belong to the name.
  if (Pos == npos || (Pos == 1 && isSep(Str[0], S)))
    return 0;
  return Pos + 1;
}

// Position of the root directory's separator, or npos.
size_t rootDirStart(StringRef Str, Style S) {
  if (isWindows(S) && Str.size() > 2 && Str[1] == ':' && isSep(Str[2], S))
    return 2;
  if (Str.size() == 2 && isSep(Str[0], S) && Str[0] == Str[1])
    return npos;
  if (Str.size() > 3 && isNetworkName(Str, S))
    return findFirstSep(Str, 2, S);
  if (!Str.empty() && isSep(Str[0], S))
    return 0;
  return npos;
}

// Renders a twine for the read-only predicates.
StringRef render(const Twine &T, SmallVectorImpl<char> &Storage) {
  return T.toStringRef(Storage);
}

void appendText(SmallVectorImpl<char> &Out, StringRef Text) {
  Out.append(Text.data(), Text.data() + Text.size());
}

} // namespace

namespace ovra {
namespace sys {
namespace path {

bool is_separator(char Value, Style S) { return isSep(Value, S); }

StringRef get_separator(Style S) { return isWindows(S) ? "\\" : "/"; }

const_iterator begin(StringRef Path, Style S) {
  const_iterator I;
  I.Path = Path;
  I.Component = findFirstComponent(Path, S);
  I.Position = 0;
  I.S = S;
  return I;
}

const_iterator end(StringRef Path) {
  const_iterator I;
  I.Path = Path;
  I.Component = StringRef();
  I.Position = Path.size();
  return I;
}

// Position is the offset where Component begins, so adding its size reaches the next separator or
// the end. A run of separators counts as one: "/a//b" yields "/", "a", "b".
const_iterator &const_iterator::operator++() {
  Position += Component.size();
  if (Position == Path.size()) {
    Component = StringRef();
    return *this;
  }

  if (isSep(Path[Position], S)) {
    // After a network name or a drive the separator is the root directory.
    if (isNetworkName(Component, S) || isDriveName(Component, S)) {
      Component = slice(Path, Position, Position + 1);
      return *this;
    }
    while (Position != Path.size() && isSep(Path[Position], S))
      ++Position;
    // A trailing separator reads as a final ".".
    if (Position == Path.size()) {
      // Stepping back onto the last separator lets the one-character "." carry the next increment
      // exactly to the end. The component is a literal here, not a view into Path.
      --Position;
      Component = ".";
      return *this;
    }
  }

  Component = slice(Path, Position, findFirstSep(Path, Position, S));
  return *this;
}

bool const_iterator::operator==(const const_iterator &RHS) const {
  return Path.data() == RHS.Path.data() && Position == RHS.Position;
}

// Starts past the end with no component, so one increment lands on the last one; an empty path
// comes out equal to rend.
reverse_iterator rbegin(StringRef Path, Style S) {
  reverse_iterator I;
  I.Path = Path;
  I.Position = Path.size();
  I.S = S;
  return ++I;
}

reverse_iterator rend(StringRef Path) {
  reverse_iterator I;
  I.Path = Path;
  I.Component = slice(Path, 0, 0);
  I.Position = 0;
  return I;
}

reverse_iterator &reverse_iterator::operator++() {
  // npos means no root directory; RootDir + 1 then wraps to 0, so the size test below still
  // rejects an empty path before Path[Position - 1] is read.
  size_t RootDir = rootDirStart(Path, S);

  // A trailing separator reads as a final "." (unless it is the root).
  if (Position == Path.size() && Path.size() > RootDir + 1 &&
      isSep(Path[Position - 1], S)) {
    --Position;
    Component = ".";
    return *this;
  }

  size_t End = Position;
  while (End > 0 && End - 1 != RootDir && isSep(Path[End - 1], S))
    --End;

  size_t Start = filenamePos(slice(Path, 0, End), S);
  Component = slice(Path, Start, End);
  Position = Start;
  return *this;
}

// Position alone cannot tell the first component from the end, as both sit at 0: for "foo", that
// component and rend differ only in Component.
bool reverse_iterator::operator==(const reverse_iterator &RHS) const {
  return Path.data() == RHS.Path.data() && Component == RHS.Component &&
         Position == RHS.Position;
}

StringRef root_name(StringRef Path, Style S) {
  StringRef First = findFirstComponent(Path, S);
  if (isNetworkName(First, S) || isDriveName(First, S))
    return First;
  return StringRef();
}

StringRef root_path(StringRef Path, Style S) {
  const_iterator B = begin(Path, S), E = end(Path);
  if (B == E)
    return StringRef();
  StringRef First = *B;
  if (isNetworkName(First, S) || isDriveName(First, S)) {
    const_iterator Next = B;
    ++Next;
    if (Next != E && isSep((*Next)[0], S))
      return slice(Path, 0, First.size() + Next->size());
    return First;
  }
  if (isSep(First[0], S))
    return First;
  return StringRef();
}

StringRef root_directory(StringRef Path, Style S) {
  const_iterator B = begin(Path, S), E = end(Path);
  if (B == E)
    return StringRef();
  StringRef First = *B;
  bool Net = isNetworkName(First, S);
  if (Net || isDriveName(First, S)) {
    const_iterator Next = B;
    ++Next;
    if (Next != E && isSep((*Next)[0], S))
      return *Next;
  }
  // A network name begins with a separator too, so without the Net test "//net" would itself be
  // returned as the root directory.
  if (!Net && isSep(First[0], S))
    return First;
  return StringRef();
}

StringRef relative_path(StringRef Path, Style S) {
  return slice(Path, root_path(Path, S).size(), Path.size());
}

// Drops the last component and the separators before it, but keeps the root directory: "a//b"
// gives "a", "/a" gives "/", "a/" gives "a" and "/" gives an empty view.
StringRef parent_path(StringRef Path, Style S) {
  size_t End = filenamePos(Path, S);
  bool FilenameWasSep = !Path.empty() && isSep(Path[End], S);

  size_t RootDir = rootDirStart(slice(Path, 0, End), S);
  while (End > 0 && End - 1 != RootDir && isSep(Path[End - 1], S))
    --End;

  if (End == 1 && RootDir == 0 && FilenameWasSep)
    return StringRef();
  return slice(Path, 0, End);
}

StringRef filename(StringRef Path, Style S) { return *rbegin(Path, S); }

// Splits at the last dot, so "a.tar.gz" has the stem "a.tar" and ".rc" an empty one. extension()
// must keep the same exceptions, so that the two joined give the filename.
StringRef stem(StringRef Path, Style S) {
  StringRef Name = filename(Path, S);
  size_t Dot = findLastChar(Name, '.');
  if (Dot == npos || Name == "." || Name == "..")
    return Name;
  return slice(Name, 0, Dot);
}

StringRef extension(StringRef Path, Style S) {
  StringRef Name = filename(Path, S);
  size_t Dot = findLastChar(Name, '.');
  if (Dot == npos || Name == "." || Name == "..")
    return StringRef();
  return slice(Name, Dot, Name.size());
}

// True when Part finds something in Path.
static bool hasPart(const Twine &Path, Style S,
                    StringRef (*Part)(StringRef, Style)) {
  // Storage may hold the rendered path, so only the emptiness of the part leaves this function,
  // not the view.
  SmallString<128> Storage;
  return !Part(render(Path, Storage), S).empty();
}

bool has_root_name(const Twine &Path, Style S) {
  return hasPart(Path, S, root_name);
}

bool has_root_directory(const Twine &Path, Style S) {
  return hasPart(Path, S, root_directory);
}

bool has_root_path(const Twine &Path, Style S) {
  return hasPart(Path, S, root_path);
}

bool has_relative_path(const Twine &Path, Style S) {
  return hasPart(Path, S, relative_path);
}

bool has_parent_path(const Twine &Path, Style S) {
  return hasPart(Path, S, parent_path);
}

bool has_filename(const Twine &Path, Style S) {
  return hasPart(Path, S, filename);
}

bool has_stem(const Twine &Path, Style S) { return hasPart(Path, S, stem); }

bool has_extension(const Twine &Path, Style S) {
  return hasPart(Path, S, extension);
}

// Windows needs both a root name and a root directory: "c:a" and "\a" are relative, "c:\a" is
// absolute. Elsewhere the root directory is enough.
bool is_absolute(const Twine &Path, Style S) {
  SmallString<128> Storage;
  StringRef P = render(Path, Storage);
  bool RootDir = !root_directory(P, S).empty();
  bool RootName = !isWindows(S) || !root_name(P, S).empty();
  return RootDir && RootName;
}

bool is_relative(const Twine &Path, Style S) { return !is_absolute(Path, S); }

void append(SmallVectorImpl<char> &Path, Style S, const Twine &A,
            const Twine &B, const Twine &C, const Twine &D) {
  SmallString<32> AStorage, BStorage, CStorage, DStorage;
  StringRef Parts[4];
  unsigned NumParts = 0;
  // Trivially empty arguments are dropped; one that merely renders empty stays and gains a
  // separator, turning "a" into "a/".
  if (!A.isTriviallyEmpty())
    Parts[NumParts++] = A.toStringRef(AStorage);
  if (!B.isTriviallyEmpty())
    Parts[NumParts++] = B.toStringRef(BStorage);
  if (!C.isTriviallyEmpty())
    Parts[NumParts++] = C.toStringRef(CStorage);
  if (!D.isTriviallyEmpty())
    Parts[NumParts++] = D.toStringRef(DStorage);

  for (unsigned I = 0; I != NumParts; ++I) {
    StringRef Component = Parts[I];
    bool PathHasSep = !Path.empty() && isSep(Path[Path.size() - 1], S);
    if (PathHasSep) {
      // The path brings the separator: drop the component's own.
      size_t Skip = 0;
      while (Skip < Component.size() && isSep(Component[Skip], S))
        ++Skip;
      appendText(Path, slice(Component, Skip, Component.size()));
      continue;
    }
    bool ComponentHasSep = !Component.empty() && isSep(Component[0], S);
    // No separator is added to an empty path, nor before a component that brings its own or has a
    // root name.
    if (!ComponentHasSep && !Path.empty() && root_name(Component, S).empty())
      Path.push_back(preferredSeparator(S));
    appendText(Path, Component);
  }
}

void append(SmallVectorImpl<char> &Path, const Twine &A, const Twine &B,
            const Twine &C, const Twine &D) {
  append(Path, Style::native, A, B, C, D);
}

void replace_extension(SmallVectorImpl<char> &Path, const Twine &Extension,
                       Style S) {
  StringRef P(Path.data(), Path.size());
  SmallString<32> ExtStorage;
  StringRef Ext = Extension.toStringRef(ExtStorage);

  size_t Dot = findLastChar(P, '.');
  // A dot before the filename belongs to a directory: in "a.d/b" the dot at 1 lies before the name
  // at 4, so nothing is cut.
  if (Dot != npos && Dot >= filenamePos(P, S))
    Path.resize(Dot);

  if (!Ext.empty() && Ext[0] != '.')
    Path.push_back('.');
  appendText(Path, Ext);
}

void native(SmallVectorImpl<char> &Path, Style S) {
  if (Path.empty())
    return;
  if (!isWindows(S)) {
    for (size_t I = 0, E = Path.size(); I < E; ++I) {
      if (Path[I] != '\\')
        continue;
      // Both characters of a pair are passed over together: of three backslashes the first two
      // stay and the third becomes '/'.
      if (I + 1 < E && Path[I + 1] == '\\')
        ++I; // A doubled backslash stays as it is.
      else
        Path[I] = '/';
    }
    return;
  }

  for (char &C : Path)
    if (C == '/')
      C = '\\';
  // Only a "~" standing alone or before a separator is expanded; "~name" is left as it is.
  if (Path[0] == '~' && (Path.size() == 1 || isSep(Path[1], S))) {
    SmallString<128> Home;
    if (const char *Env = std::getenv("HOME")) {
      Home.append(Env, Env + std::strlen(Env));
    } else if (struct passwd *PW = ::getpwuid(::getuid())) {
      if (PW->pw_dir)
        Home.append(PW->pw_dir, PW->pw_dir + std::strlen(PW->pw_dir));
    }
    SmallString<128> Result;
    appendText(Result, Home);
    Result.append(Path.begin() + 1, Path.end());
    Path.clear();
    Path.append(Result.begin(), Result.end());
  }
}

void native(const Twine &Path, SmallVectorImpl<char> &Result, Style S) {
  // Path is rendered after the clear, so it must not refer to Result's own text.
  Result.clear();
  Path.toVector(Result);
  native(Result, S);
}

// Rebuilds the path from its root and the surviving components: with RemoveDotDot, "/a/./b/../c"
// becomes "/a/c". Runs of separators collapse too, so "a//b" returns true although it has no dots.
bool remove_dots(SmallVectorImpl<char> &Path, bool RemoveDotDot, Style S) {
  StringRef P(Path.data(), Path.size());
  StringRef Root = root_path(P, S);
  StringRef Rel = slice(P, Root.size(), P.size());
  bool Absolute = is_absolute(P, S);

  SmallVector<StringRef, 16> Components;
  for (const_iterator C = begin(Rel, S), E = end(Rel); C != E; ++C) {
    StringRef Comp = *C;
    if (Comp == ".")
      continue;
    if (RemoveDotDot && Comp == "..") {
      // A ".." cancels the component before it unless that is itself a kept "..": "a/../../b"
      // becomes "../b". On an absolute path surplus ones vanish, since nothing lies above the
      // root.
      if (!Components.empty() && Components.back() != "..") {
        Components.pop_back();
        continue;
      }
      if (Absolute)
        continue;
    }
    Components.push_back(Comp);
  }

  // Root and Components are views into Path, so the result is assembled separately and swapped in
  // at the end.
  SmallString<256> Buffer;
  appendText(Buffer, Root);
  for (StringRef Comp : Components)
    append(Buffer, S, Comp);

  if (StringRef(Buffer.data(), Buffer.size()) == P)
    return false;
  Path.swap(Buffer);
  return true;
}

void system_temp_directory(bool ErasedOnReboot, SmallVectorImpl<char> &Result) {
  Result.clear();
  if (ErasedOnReboot) {
    static const char *const Names[] = {"TMPDIR", "TMP", "TEMP", "TEMPDIR"};
    for (const char *Name : Names) {
      // The first variable that is set wins, in the order listed, even if its value is empty.
      if (const char *Dir = std::getenv(Name)) {
        Result.append(Dir, Dir + std::strlen(Dir));
        return;
      }
    }
  }
  static const char Default[] = "/tmp";
  Result.append(Default, Default + sizeof(Default) - 1);
}

} // namespace path
} // namespace sys
} // namespace ovra
