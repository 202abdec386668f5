//===- VirtualFileSystem.cpp - Real and in-memory file systems ------------===//

#include "Basic/VirtualFileSystem.h"

#include "Foundation/SmallString.h"
#include "System/Path.h"
#include "System/Process.h"

#include <cerrno>
#include <cstring>
#include <limits>

using namespace tresk;
using namespace tresk::vfs;
namespace fs = ovra::sys::fs;
namespace path = ovra::sys::path;
using ovra::ErrorOr;
using ovra::StringRef;
using ovra::Twine;

// Wraps an errno value such as ENOENT in the generic category, so that in-memory lookups report
// failures through the same std::error_code type as the operating-system calls.
static std::error_code genericError(int Errno) {
  return std::error_code(Errno, std::generic_category());
}

//===----------------------------------------------------------------------===//
// Status
//===----------------------------------------------------------------------===//

Status::Status(const fs::file_status &S)
    : UID(S.getUniqueID()), MTime(S.getLastModificationTime()),
      User(S.getUser()), Group(S.getGroup()), Size(S.getSize()), Type(S.type()),
      Perms(S.permissions()) {}

Status::Status(StringRef Name, fs::UniqueID UID, fs::TimePoint MTime,
               uint32_t User, uint32_t Group, uint64_t Size, fs::file_type Type,
               fs::perms Perms)
    : Name(Name.str()), UID(UID), MTime(MTime), User(User), Group(Group),
      Size(Size), Type(Type), Perms(Perms) {}

Status Status::copyWithNewName(const fs::file_status &In, StringRef NewName) {
  return Status(NewName, In.getUniqueID(), In.getLastModificationTime(),
                In.getUser(), In.getGroup(), In.getSize(), In.type(),
                In.permissions());
}

// The unique ID is copied with everything else, so the renamed status is still equivalent() to In
// as long as the status is known.
Status Status::copyWithNewName(const Status &In, StringRef NewName) {
  Status S = In;
  S.Name = NewName.str();
  return S;
}

bool Status::isDirectory() const {
  return Type == fs::file_type::directory_file;
}
bool Status::isRegularFile() const {
  return Type == fs::file_type::regular_file;
}
bool Status::isSymlink() const { return Type == fs::file_type::symlink_file; }
// A default-constructed Status has type status_error and fails this test. directory_iterator
// relies on that: an entry of unknown status is how an iteration says it has ended.
bool Status::isStatusKnown() const {
  return Type != fs::file_type::status_error;
}
// A file_not_found status counts as known, because the query was answered, but not as existing.
// Both that type and status_error therefore give false here.
bool Status::exists() const {
  return isStatusKnown() && Type != fs::file_type::file_not_found;
}
// Going through exists() keeps missing files and failed queries out of this category; without it
// they would pass the three negated tests.
bool Status::isOther() const {
  return exists() && !isRegularFile() && !isDirectory() && !isSymlink();
}

//===----------------------------------------------------------------------===//
// File, iterators, FileSystem base
//===----------------------------------------------------------------------===//

File::~File() = default;

// Costs a full status() query and passes its error on. RealFile overrides this to answer from
// names it already holds.
ErrorOr<std::string> File::getName() {
  ErrorOr<Status> S = status();
  if (!S)
    return S.getError();
  return S->getName().str();
}

detail::DirIterImpl::~DirIterImpl() = default;

FileSystem::~FileSystem() = default;

// The File lives only for this call, so its destructor runs before the caller sees the buffer; for
// a real file that closes the descriptor. For an in-memory file the buffer refers to bytes held by
// the tree and must not outlive them.
ErrorOr<std::unique_ptr<ovra::MemoryBuffer>>
FileSystem::getBufferForFile(const Twine &Name, int64_t FileSize,
                             bool RequiresNullTerminator, bool IsVolatile) {
  ErrorOr<std::unique_ptr<File>> F = openFileForRead(Name);
  if (!F)
    return F.getError();
  return (*F)->getBuffer(Name, FileSize, RequiresNullTerminator, IsVolatile);
}

std::error_code
FileSystem::makeAbsolute(ovra::SmallVectorImpl<char> &Path) const {
  if (path::is_absolute(StringRef(Path.data(), Path.size())))
    return std::error_code();
  ErrorOr<std::string> WorkingDir = getCurrentWorkingDirectory();
  if (!WorkingDir)
    return WorkingDir.getError();
  // This is the state of an InMemoryFileSystem whose working directory was never set. The path
  // stays relative and is not reported as an error.
  if (WorkingDir->empty())
    return std::error_code();
  fs::make_absolute(*WorkingDir, Path);
  return std::error_code();
}

// A failed status query gives false just like a missing file, so a caller that needs the reason
// must call status() instead.
bool FileSystem::exists(const Twine &Path) {
  ErrorOr<Status> S = status(Path);
  return S && S->exists();
}

recursive_directory_iterator::recursive_directory_iterator(FileSystem &FS_,
                                                           const Twine &Path,
                                                           std::error_code &EC)
    : FS(&FS_) {
  directory_iterator I = FS->dir_begin(Path, EC);
  if (I != directory_iterator()) {
    State = std::make_shared<IterState>();
    State->push_back(I);
  }
}

// State is a stack with one directory_iterator per open level, the deepest at the back. It must
// not be null here, so an iterator that has reached the end may not be advanced.
recursive_directory_iterator &
recursive_directory_iterator::increment(std::error_code &EC) {
  const directory_iterator End;
  if (State->back()->isDirectory()) {
    // The subdirectory is opened by its entry's name, so a file system must give directory entries
    // names that its own dir_begin can resolve. The parent's iterator is left on the directory
    // entry until the subtree is finished.
    directory_iterator I = FS->dir_begin(State->back()->getName(), EC);
    if (I != End) {
      State->push_back(I);
      return *this;
    }
  }
  // Moves to the next sibling, and climbs a level each time a directory runs out. With the stack
  // at the last entry of a/b, for example, that level is popped and the iterator over a steps past
  // b; if b was also last in a, that level goes too.
  while (!State->empty() && State->back().increment(EC) == End)
    State->pop_back();
  // The end is recognised by a null State, so an empty stack has to be dropped; a non-null one
  // would never compare equal to the end iterator.
  if (State->empty())
    State.reset();
  return *this;
}

//===----------------------------------------------------------------------===//
// Real file system
//===----------------------------------------------------------------------===//

namespace {

// Owns an open descriptor, with -1 meaning closed. S starts out with only the requested name and
// type status_error, which marks the remaining fields as not yet fetched.
class RealFile : public File {
  int FD;
  Status S;
  std::string RealName;

public:
  RealFile(int FD, StringRef NewName, StringRef NewRealPathName)
      : FD(FD), S(NewName, {}, {}, 0, 0, 0, fs::file_type::status_error, {}),
        RealName(NewRealPathName.str()) {}
  ~RealFile() override { close(); }

  ErrorOr<Status> status() override {
    // The descriptor is queried on first use and the answer kept, so later changes to the file do
    // not show and a fetched status remains available after close(). A failed query leaves S
    // unknown, and the next call tries again.
    if (!S.isStatusKnown()) {
      fs::file_status RealStatus;
      if (std::error_code EC = fs::status(FD, RealStatus))
        return EC;
      S = Status::copyWithNewName(RealStatus, S.getName());
    }
    return S;
  }

  // Prefers the path reported when the file was opened and falls back to the requested name. It
  // can differ from status()->getName(), which keeps the requested name.
  ErrorOr<std::string> getName() override {
    return RealName.empty() ? S.getName().str() : RealName;
  }

  ErrorOr<std::unique_ptr<ovra::MemoryBuffer>>
  getBuffer(const Twine &Name, int64_t FileSize, bool RequiresNullTerminator,
            bool IsVolatile) override {
    return ovra::MemoryBuffer::getOpenFile(FD, Name, FileSize,
                                           RequiresNullTerminator, IsVolatile);
  }

  std::error_code close() override {
    if (FD == -1)
      return std::error_code();
    std::error_code EC = ovra::sys::Process::SafelyCloseFileDescriptor(FD);
    // Cleared even when closing failed, so that an explicit close() followed by the destructor
    // does not close the same number twice; by then it could belong to another file.
    FD = -1;
    return EC;
  }
};

class RealFSDirIter : public detail::DirIterImpl {
  fs::directory_iterator Iter;

  std::error_code setCurrent() {
    fs::file_status S;
    std::error_code EC = Iter->status(S);
    CurrentEntry = Status::copyWithNewName(S, Iter->path());
    return EC;
  }

public:
  // For a directory that is empty or fails to open, CurrentEntry keeps its default unknown status,
  // and the directory_iterator built around this object turns into the end at once.
  RealFSDirIter(const Twine &Path, std::error_code &EC) : Iter(Path, EC) {
    if (!EC && Iter != fs::directory_iterator())
      EC = setCurrent();
  }

  std::error_code increment() override {
    std::error_code EC;
    Iter.increment(EC);
    if (EC)
      return EC;
    if (Iter == fs::directory_iterator()) {
      // The default status is the end marker: directory_iterator::increment checks for it and
      // drops its handle.
      CurrentEntry = Status();
      return std::error_code();
    }
    return setCurrent();
  }
};

class RealFileSystem : public FileSystem {
public:
  ErrorOr<Status> status(const Twine &Path) override {
    fs::file_status RealStatus;
    if (std::error_code EC = fs::status(Path, RealStatus))
      return EC;
    return Status::copyWithNewName(RealStatus, Path.str());
  }

  // The descriptor passes to the new RealFile, which closes it on destruction. Both the name asked
  // for and the path reported by the open call are handed over, for status() and getName()
  // respectively.
  ErrorOr<std::unique_ptr<File>> openFileForRead(const Twine &Name) override {
    int FD;
    ovra::SmallString<256> RealName;
    if (std::error_code EC = fs::openFileForRead(Name, FD, &RealName))
      return EC;
    return std::unique_ptr<File>(new RealFile(
        FD, Name.str(), StringRef(RealName.data(), RealName.size())));
  }

  directory_iterator dir_begin(const Twine &Dir, std::error_code &EC) override {
    return directory_iterator(std::make_shared<RealFSDirIter>(Dir, EC));
  }

  // The directory belongs to the process, not to this object, so a change affects relative paths
  // everywhere in the program.
  std::error_code setCurrentWorkingDirectory(const Twine &Path) override {
    return fs::set_current_path(Path);
  }

  ErrorOr<std::string> getCurrentWorkingDirectory() const override {
    ovra::SmallString<256> Dir;
    if (std::error_code EC = fs::current_path(Dir))
      return EC;
    return std::string(Dir.data(), Dir.size());
  }
};

} // namespace

ovra::IntrusiveRefCntPtr<FileSystem> vfs::getRealFileSystem() {
  // Thread-safe initialisation of the local static; the instance keeps this
  // one reference until the process exits.
  static ovra::IntrusiveRefCntPtr<FileSystem> FS(new RealFileSystem());
  return FS;
}

// Relaxed ordering is enough because callers need distinct numbers, not an ordering between
// threads. fetch_add returns the old value, so the added 1 makes the first ID 1 rather than 0.
fs::UniqueID vfs::getNextVirtualUniqueID() {
  static std::atomic<unsigned> UID{0};
  unsigned ID = UID.fetch_add(1, std::memory_order_relaxed) + 1;
  return fs::UniqueID(std::numeric_limits<uint64_t>::max(), ID);
}

//===----------------------------------------------------------------------===//
// In-memory tree
//===----------------------------------------------------------------------===//

detail::InMemoryNode::~InMemoryNode() = default;

std::string detail::InMemoryFile::toString(unsigned Indent) const {
  return std::string(Indent, ' ') + Stat.getName().str() + "\n";
}

// Compares names byte for byte and returns null when there is no such entry. The pointer is
// borrowed; the map keeps ownership.
detail::InMemoryNode *
detail::InMemoryDirectory::getChild(StringRef Name) const {
  auto I = Entries.find(Name.str());
  return I == Entries.end() ? nullptr : I->second.get();
}

detail::InMemoryNode *
detail::InMemoryDirectory::addChild(StringRef Name,
                                    std::unique_ptr<InMemoryNode> Child) {
  // emplace does not replace: if Name is already present, the existing node is returned and Child
  // is discarded. Callers that cast the result to the type they passed in must first check that
  // the name is free, as addFileImpl does.
  return Entries.emplace(Name.str(), std::move(Child)).first->second.get();
}

// Prints the stored status names, not the map keys. After adding "a/b.h" to an empty tree without
// a working directory, the output is an empty line for the root, "a" indented by two, then "a/b.h"
// indented by four.
std::string detail::InMemoryDirectory::toString(unsigned Indent) const {
  std::string Result = std::string(Indent, ' ') + Stat.getName().str() + "\n";
  for (const auto &Entry : Entries)
    Result += Entry.second->toString(Indent + 2);
  return Result;
}

namespace {

/// The File of an in-memory node; the node outlives it as long as the file
/// system does.
class InMemoryFileAdaptor : public File {
  detail::InMemoryFile &Node;

public:
  explicit InMemoryFileAdaptor(detail::InMemoryFile &Node) : Node(Node) {}

  ErrorOr<Status> status() override { return Node.getStatus(); }

  // The requested name, size and volatility are ignored. The result is a new buffer object over
  // the node's own bytes, not a copy, so it depends on the tree staying alive.
  ErrorOr<std::unique_ptr<ovra::MemoryBuffer>>
  getBuffer(const Twine &, int64_t, bool RequiresNullTerminator,
            bool) override {
    // The node's bytes are always NUL-terminated (a copy, or a caller's
    // buffer that is), so the promise passed on here holds.
    ovra::MemoryBuffer *Buf = Node.getBuffer();
    return ovra::MemoryBuffer::getMemBuffer(
        Buf->getBuffer(), Buf->getBufferIdentifier(), RequiresNullTerminator);
  }

  std::error_code close() override { return std::error_code(); }
};

// Walks the directory's map directly. Insertion into a std::map leaves iterators valid and nodes
// are never removed, so adding files during a walk does not break it.
class InMemoryDirIterator : public detail::DirIterImpl {
  detail::InMemoryDirectory::const_iterator I;
  detail::InMemoryDirectory::const_iterator E;

  void setCurrent() {
    if (I == E)
      CurrentEntry = Status();
    else
      CurrentEntry = I->second->getStatus();
  }

public:
  explicit InMemoryDirIterator(const detail::InMemoryDirectory &Dir)
      : I(Dir.begin()), E(Dir.end()) {
    setCurrent();
  }

  std::error_code increment() override {
    ++I;
    setCurrent();
    return std::error_code();
  }
};

/// A NUL-terminated copy of Buffer's bytes under its identifier, or null
/// when the allocation fails.
std::unique_ptr<ovra::MemoryBuffer>
copyWithTerminator(const ovra::MemoryBuffer &Buffer) {
  return ovra::MemoryBuffer::getMemBufferCopy(Buffer.getBuffer(),
                                              Buffer.getBufferIdentifier());
}

} // namespace

// The root has an empty name and exists from the start, so every walk down the tree has a
// directory to begin from.
InMemoryFileSystem::InMemoryFileSystem(bool UseNormalizedPaths)
    : Root(new detail::InMemoryDirectory(
          Status("", getNextVirtualUniqueID(), fs::TimePoint(), 0, 0, 0,
                 fs::file_type::directory_file, fs::all_all))),
      UseNormalizedPaths(UseNormalizedPaths) {}

InMemoryFileSystem::~InMemoryFileSystem() = default;

std::string InMemoryFileSystem::toString() const { return Root->toString(0); }

bool InMemoryFileSystem::addFile(const Twine &P, time_t ModificationTime,
                                 std::unique_ptr<ovra::MemoryBuffer> Buffer,
                                 ovra::Optional<uint32_t> User,
                                 ovra::Optional<uint32_t> Group,
                                 ovra::Optional<fs::file_type> Type,
                                 ovra::Optional<fs::perms> Perms) {
  return addFileImpl(P, ModificationTime, std::move(Buffer),
                     /*InPlace=*/false, User, Group, Type, Perms);
}

// The terminator is tested before Buffer is moved into the call. A null Buffer gives false here
// and is then rejected by addFileImpl.
bool InMemoryFileSystem::addFileInPlace(
    const Twine &P, time_t ModificationTime,
    std::unique_ptr<ovra::MemoryBuffer> Buffer) {
  // Reading the byte after the end is what the caller vouches for.
  const bool Terminated =
      Buffer && Buffer->getBufferEnd() && *Buffer->getBufferEnd() == '\0';
  return addFileImpl(P, ModificationTime, std::move(Buffer), Terminated,
                     ovra::None, ovra::None, ovra::None, ovra::None);
}

// Walks down from the root one path component at a time, creating missing directories, and adds
// the node at the last component. For "a/b/c.h" in an empty tree without a working directory, it
// creates directories named "a" and "a/b", then the file under the key "c.h".
bool InMemoryFileSystem::addFileImpl(const Twine &P, time_t ModificationTime,
                                     std::unique_ptr<ovra::MemoryBuffer> Buffer,
                                     bool InPlace,
                                     ovra::Optional<uint32_t> User,
                                     ovra::Optional<uint32_t> Group,
                                     ovra::Optional<fs::file_type> Type,
                                     ovra::Optional<fs::perms> Perms) {
  if (!Buffer)
    return false;
  ovra::SmallString<128> Path;
  // Must match the steps in lookupInMemoryNode, or added files could not be found again. The
  // result of makeAbsolute can be dropped because getCurrentWorkingDirectory of this class returns
  // a stored string and no error.
  P.toVector(Path);

  (void)makeAbsolute(Path);
  if (useNormalizedPaths())
    path::remove_dots(Path, /*RemoveDotDot=*/true);
  if (Path.empty())
    return false;

  const uint32_t ResolvedUser = User ? *User : 0;
  const uint32_t ResolvedGroup = Group ? *Group : 0;
  const fs::file_type ResolvedType = Type ? *Type : fs::file_type::regular_file;
  const fs::perms ResolvedPerms = Perms ? *Perms : fs::all_all;
  // Directories made on the way also get full owner access, so a read-only file does not end up
  // below directories its owner cannot enter: 0444 becomes 0744.
  const fs::perms DirPerms =
      static_cast<fs::perms>(ResolvedPerms | fs::owner_all);
  const fs::TimePoint MTime =
      fs::TimePoint(std::chrono::seconds(ModificationTime));

  // PathText and the component iterators point into Path, which must not be modified from here on.
  const StringRef PathText(Path.data(), Path.size());
  detail::InMemoryDirectory *Dir = Root.get();
  auto I = path::begin(PathText), E = path::end(PathText);
  while (true) {
    StringRef Name = *I;
    detail::InMemoryNode *Node = Dir->getChild(Name);
    // Advancing before the checks makes I == E mean that Name was the last component.
    ++I;
    if (!Node) {
      if (I == E) {
        // The status keeps the path as the caller spelled it, while the position in the tree
        // follows the processed path. The size has to be read here, before Buffer may be moved
        // away below.
        Status Stat(P.str(), getNextVirtualUniqueID(), MTime, ResolvedUser,
                    ResolvedGroup, Buffer->getBufferSize(), ResolvedType,
                    ResolvedPerms);
        if (ResolvedType == fs::file_type::directory_file) {
          Dir->addChild(Name,
                        std::unique_ptr<detail::InMemoryNode>(
                            new detail::InMemoryDirectory(std::move(Stat))));
          return true;
        }
        std::unique_ptr<ovra::MemoryBuffer> Bytes =
            InPlace ? std::move(Buffer) : copyWithTerminator(*Buffer);
        // Checked before the node is added, so a failed copy does not leave a file without a
        // buffer in the tree.
        if (!Bytes)
          return false;
        Dir->addChild(Name, std::unique_ptr<detail::InMemoryNode>(
                                new detail::InMemoryFile(std::move(Stat),
                                                         std::move(Bytes))));
        return true;
      }
      // A directory on the way, named by the processed path up to here.
      StringRef DirName(PathText.data(),
                        static_cast<size_t>(Name.end() - PathText.data()));
      // Name points into PathText, so its end gives the length of the prefix: for "b" in "a/b/c.h"
      // that is 3 characters, "a/b".
      Status Stat(DirName, getNextVirtualUniqueID(), MTime, ResolvedUser,
                  ResolvedGroup, Buffer->getBufferSize(),
                  fs::file_type::directory_file, DirPerms);
      // The cast holds because getChild has just found no entry of this name, so addChild returns
      // the new directory.
      Dir = static_cast<detail::InMemoryDirectory *>(Dir->addChild(
          Name, std::unique_ptr<detail::InMemoryNode>(
                    new detail::InMemoryDirectory(std::move(Stat)))));
      continue;
    }

    if (Node->getKind() == detail::InMemoryNode::IME_Directory) {
      Dir = static_cast<detail::InMemoryDirectory *>(Node);
      if (I == E)
        // The path names an existing directory: only another directory
        // request is compatible with it.
        return ResolvedType == fs::file_type::directory_file;
      continue;
    }

    // A file cannot stand in the middle of a path; at the end, only the
    // same bytes are accepted.
    if (I != E)
      return false;
    // Adding the same contents again succeeds without changing anything: the first node keeps its
    // time, owner and permissions, and the new values are dropped.
    const ovra::MemoryBuffer *Existing =
        static_cast<detail::InMemoryFile *>(Node)->getBuffer();
    return Existing->getBuffer() == Buffer->getBuffer();
  }
}

bool InMemoryFileSystem::addFileNoOwn(const Twine &P, time_t ModificationTime,
                                      ovra::MemoryBuffer *Buffer,
                                      ovra::Optional<uint32_t> User,
                                      ovra::Optional<uint32_t> Group,
                                      ovra::Optional<fs::file_type> Type,
                                      ovra::Optional<fs::perms> Perms) {
  // Has to come first, since the arguments below dereference Buffer.
  if (!Buffer)
    return false;
  // addFile copies the bytes, so this view need not promise a terminator
  // and the caller's buffer need not outlive the file system.
  return addFile(P, ModificationTime,
                 ovra::MemoryBuffer::getMemBuffer(
                     Buffer->getBuffer(), Buffer->getBufferIdentifier(),
                     /*RequiresNullTerminator=*/false),
                 User, Group, Type, Perms);
}

// Path is processed exactly as in addFileImpl, then followed from Dir. The returned node is
// borrowed from the tree.
ErrorOr<detail::InMemoryNode *>
vfs::lookupInMemoryNode(const InMemoryFileSystem &FS,
                        detail::InMemoryDirectory *Dir, const Twine &P) {
  ovra::SmallString<128> Path;
  P.toVector(Path);
  (void)FS.makeAbsolute(Path);
  if (FS.useNormalizedPaths())
    path::remove_dots(Path, /*RemoveDotDot=*/true);
  if (Path.empty())
    return static_cast<detail::InMemoryNode *>(Dir);

  const StringRef PathText(Path.data(), Path.size());
  auto I = path::begin(PathText), E = path::end(PathText);
  while (true) {
    detail::InMemoryNode *Node = Dir->getChild(*I);
    ++I;
    if (!Node)
      return genericError(ENOENT);
    // A file can only be the last component. With a file at "a/b.h", looking up "a/b.h/c" gives
    // ENOENT, the same as a missing entry.
    if (Node->getKind() == detail::InMemoryNode::IME_File) {
      if (I == E)
        return Node;
      return genericError(ENOENT);
    }
    if (I == E)
      return Node;
    Dir = static_cast<detail::InMemoryDirectory *>(Node);
  }
}

ErrorOr<detail::InMemoryNode *> InMemoryFileSystem::lookupNode(const Twine &P) {
  return lookupInMemoryNode(*this, Root.get(), P);
}

// The returned name is the one stored when the node was created, which may be spelled differently
// from Path.
ErrorOr<Status> InMemoryFileSystem::status(const Twine &Path) {
  ErrorOr<detail::InMemoryNode *> Node = lookupNode(Path);
  if (!Node)
    return Node.getError();
  return (*Node)->getStatus();
}

ErrorOr<std::unique_ptr<File>>
InMemoryFileSystem::openFileForRead(const Twine &Path) {
  ErrorOr<detail::InMemoryNode *> Node = lookupNode(Path);
  if (!Node)
    return Node.getError();
  // Guards the cast below: opening a directory gives EINVAL, while a missing path keeps the ENOENT
  // from the lookup.
  if ((*Node)->getKind() != detail::InMemoryNode::IME_File)
    return genericError(EINVAL);
  return std::unique_ptr<File>(
      new InMemoryFileAdaptor(*static_cast<detail::InMemoryFile *>(*Node)));
}

// EC is written only on failure, so callers should pass in a clear one. An empty directory also
// returns the end iterator, but leaves EC alone.
directory_iterator InMemoryFileSystem::dir_begin(const Twine &Dir,
                                                 std::error_code &EC) {
  ErrorOr<detail::InMemoryNode *> Node = lookupNode(Dir);
  if (!Node) {
    EC = Node.getError();
    return directory_iterator();
  }
  if ((*Node)->getKind() != detail::InMemoryNode::IME_Directory) {
    EC = genericError(ENOTDIR);
    return directory_iterator();
  }
  return directory_iterator(std::make_shared<InMemoryDirIterator>(
      *static_cast<detail::InMemoryDirectory *>(*Node)));
}

// The directory is not looked up, so it may be set before anything is added beneath it. Relative
// paths build on the current value: from "/a", "../b" leads to "/b" when paths are normalized.
std::error_code InMemoryFileSystem::setCurrentWorkingDirectory(const Twine &P) {
  ovra::SmallString<128> Path;
  P.toVector(Path);
  (void)makeAbsolute(Path);
  if (useNormalizedPaths())
    path::remove_dots(Path, /*RemoveDotDot=*/true);
  // A path that reduces to nothing keeps the previous working directory and still reports success.
  if (!Path.empty())
    WorkingDirectory.assign(Path.data(), Path.size());
  return std::error_code();
}
