// Memory buffers from memory, files and streams.

#include "System/MemoryBuffer.h"

#include "Foundation/MathExtras.h"
#include "Foundation/SmallString.h"
#include "System/FileSystem.h"
#include "System/Process.h"

#include <cassert>
#include <cerrno>
#include <cstring>
#include <new>
#include <unistd.h>

using namespace ovra;
using namespace ovra::sys;

MemoryBuffer::~MemoryBuffer() = default;

void MemoryBuffer::init(const char *BufStart, const char *BufEnd,
                        bool RequiresNullTerminator) {
  // The NUL of a borrowed view is the caller's promise and is not checked:
  // reading it could run past the caller's allocation.
  (void)RequiresNullTerminator;
  BufferStart = BufStart;
  BufferEnd = BufEnd;
}

namespace {

// Streams are read in pieces of this size.
const size_t ChunkSize = 16384;

// Files smaller than this are read: small mappings fragment the address
// space and cost more to set up than a copy.
const uint64_t MinMapSize = 4 * 4096;

void copyName(char *Dest, StringRef Name) {
  if (!Name.empty())
    std::memcpy(Dest, Name.data(), Name.size());
  Dest[Name.size()] = '\0';
}

// The name sits NUL-terminated right behind the object, in its allocation.
inline StringRef nameBehind(const void *Object, size_t ObjectSize) {
  return StringRef(static_cast<const char *>(Object) + ObjectSize);
}

template <typename T, typename... ArgTs>
T *newNamed(StringRef Name, ArgTs &&... Args) {
  char *Mem = static_cast<char *>(::operator new(sizeof(T) + Name.size() + 1));
  copyName(Mem + sizeof(T), Name);
  return new (Mem) T(std::forward<ArgTs>(Args)...);
}

/// Heap or borrowed bytes.
template <typename MB> class MemoryBufferMem : public MB {
public:
  MemoryBufferMem(StringRef InputData, bool RequiresNullTerminator) {
    MemoryBuffer::init(InputData.begin(), InputData.end(),
                       RequiresNullTerminator);
  }

  // Allocated as raw storage together with the name (and the bytes).
  void operator delete(void *P) { ::operator delete(P); }

  StringRef getBufferIdentifier() const override {
    return nameBehind(this, sizeof(*this));
  }

  MemoryBuffer::BufferKind getBufferKind() const override {
    return MemoryBuffer::MemoryBuffer_Malloc;
  }
};

/// A read-only mapping of a file region.
class MemoryBufferMMapFile : public MemoryBuffer {
public:
  MemoryBufferMMapFile(bool RequiresNullTerminator, int FD, uint64_t Len,
                       uint64_t Offset, std::error_code &EC)
      : MFR(FD, fs::mapped_file_region::readonly, legalMapSize(Len, Offset),
            legalMapOffset(Offset), EC) {
    if (!EC) {
      const char *Start = MFR.const_data() + (Offset - legalMapOffset(Offset));
      init(Start, Start + Len, RequiresNullTerminator);
    }
  }

  void operator delete(void *P) { ::operator delete(P); }

  StringRef getBufferIdentifier() const override {
    return nameBehind(this, sizeof(*this));
  }

  BufferKind getBufferKind() const override { return MemoryBuffer_MMap; }

private:
  static uint64_t legalMapOffset(uint64_t Offset) {
    return Offset & ~(uint64_t(fs::mapped_file_region::alignment()) - 1);
  }
  static uint64_t legalMapSize(uint64_t Len, uint64_t Offset) {
    return Len + (Offset - legalMapOffset(Offset));
  }

  fs::mapped_file_region MFR;
};

ErrorOr<std::unique_ptr<MemoryBuffer>>
getMemBufferCopyImpl(StringRef InputData, const Twine &BufferName) {
  std::unique_ptr<WritableMemoryBuffer> Buf =
      WritableMemoryBuffer::getNewUninitMemBuffer(InputData.size(), BufferName);
  if (!Buf)
    return std::make_error_code(std::errc::not_enough_memory);
  if (!InputData.empty())
    std::memcpy(Buf->getBufferStart(), InputData.data(), InputData.size());
  return std::unique_ptr<MemoryBuffer>(std::move(Buf));
}

ErrorOr<std::unique_ptr<MemoryBuffer>>
getMemoryBufferForStream(int FD, const Twine &BufferName) {
  SmallString<ChunkSize> Buffer;
  for (;;) {
    Buffer.reserve(Buffer.size() + ChunkSize);
    ssize_t ReadBytes = ::read(FD, Buffer.data() + Buffer.size(), ChunkSize);
    if (ReadBytes == -1) {
      if (errno == EINTR)
        continue;
      return std::error_code(errno, std::generic_category());
    }
    if (ReadBytes == 0)
      break;
    Buffer.set_size(Buffer.size() + static_cast<size_t>(ReadBytes));
  }
  return getMemBufferCopyImpl(Buffer.str(), BufferName);
}

bool shouldUseMmap(int FD, uint64_t MapSize, uint64_t Offset,
                   bool RequiresNullTerminator, unsigned PageSize,
                   bool IsVolatile) {
  if (IsVolatile)
    return false;
  if (MapSize < MinMapSize || MapSize < PageSize)
    return false;

  // Ask the descriptor rather than trust a size the caller read earlier:
  // pages wholly past the end of the file fault when touched.
  fs::file_status Status;
  if (fs::status(FD, Status))
    return false;
  uint64_t RealSize = Status.getSize();
  if (Offset + MapSize > RealSize)
    return false;
  if (!RequiresNullTerminator)
    return true;

  // The terminator is the zero tail of the file's last page, so the region
  // must end at the file's end and that end must fall inside a page; a
  // region ending short of it would have file bytes after it.
  if (Offset + MapSize != RealSize)
    return false;
  return (RealSize & (PageSize - 1)) != 0;
}

// The loader behind getFile, getFileOrSTDIN and getOpenFile. MapSize -1
// maps the whole file.
ErrorOr<std::unique_ptr<MemoryBuffer>>
getOpenFileImpl(int FD, const Twine &Filename, uint64_t FileSize,
                uint64_t MapSize, uint64_t Offset, bool RequiresNullTerminator,
                bool IsVolatile) {
  static const unsigned PageSize = Process::getPageSize();

  if (MapSize == uint64_t(-1)) {
    if (FileSize == uint64_t(-1)) {
      fs::file_status Status;
      if (std::error_code EC = fs::status(FD, Status))
        return EC;
      // Pipes and character devices report no trustworthy size.
      fs::file_type Type = Status.type();
      if (Type != fs::file_type::regular_file &&
          Type != fs::file_type::block_file)
        return getMemoryBufferForStream(FD, Filename);
      FileSize = Status.getSize();
    }
    MapSize = FileSize;
  }

  SmallString<256> NameStorage;
  StringRef Name = Filename.toStringRef(NameStorage);

  if (shouldUseMmap(FD, MapSize, Offset, RequiresNullTerminator, PageSize,
                    IsVolatile)) {
    std::error_code EC;
    std::unique_ptr<MemoryBuffer> Result(newNamed<MemoryBufferMMapFile>(
        Name, RequiresNullTerminator, FD, MapSize, Offset, EC));
    if (!EC)
      return Result;
    // A failed mapping is no error: read the file instead.
  }

  std::unique_ptr<WritableMemoryBuffer> Buf =
      WritableMemoryBuffer::getNewUninitMemBuffer(MapSize, Name);
  if (!Buf)
    return std::make_error_code(std::errc::not_enough_memory);

  char *BufPtr = Buf->getBufferStart();
  uint64_t BytesLeft = MapSize;
  while (BytesLeft) {
    ssize_t NumRead = ::pread(FD, BufPtr, BytesLeft,
                              static_cast<off_t>(MapSize - BytesLeft + Offset));
    if (NumRead == -1) {
      if (errno == EINTR)
        continue;
      return std::error_code(errno, std::generic_category());
    }
    if (NumRead == 0) {
      // The file shrank: the missing tail reads as zeros.
      std::memset(BufPtr, 0, BytesLeft);
      break;
    }
    BytesLeft -= static_cast<uint64_t>(NumRead);
    BufPtr += NumRead;
  }
  return std::unique_ptr<MemoryBuffer>(std::move(Buf));
}

} // namespace

std::unique_ptr<MemoryBuffer>
MemoryBuffer::getMemBuffer(StringRef InputData, StringRef BufferName,
                           bool RequiresNullTerminator) {
  return std::unique_ptr<MemoryBuffer>(newNamed<MemoryBufferMem<MemoryBuffer>>(
      BufferName, InputData, RequiresNullTerminator));
}

std::unique_ptr<MemoryBuffer>
MemoryBuffer::getMemBuffer(MemoryBufferRef Ref, bool RequiresNullTerminator) {
  return getMemBuffer(Ref.getBuffer(), Ref.getBufferIdentifier(),
                      RequiresNullTerminator);
}

std::unique_ptr<MemoryBuffer>
MemoryBuffer::getMemBufferCopy(StringRef InputData, const Twine &BufferName) {
  ErrorOr<std::unique_ptr<MemoryBuffer>> Buf =
      getMemBufferCopyImpl(InputData, BufferName);
  if (!Buf)
    return nullptr;
  return std::move(*Buf);
}

std::unique_ptr<WritableMemoryBuffer>
WritableMemoryBuffer::getNewUninitMemBuffer(size_t Size,
                                            const Twine &BufferName) {
  using MemBuffer = MemoryBufferMem<WritableMemoryBuffer>;

  SmallString<256> NameStorage;
  StringRef Name = BufferName.toStringRef(NameStorage);

  // Object, name and NUL, padding so the bytes start 16-byte aligned from
  // the allocation, the bytes, and the terminating NUL.
  size_t AlignedStringLen =
      static_cast<size_t>(alignTo(sizeof(MemBuffer) + Name.size() + 1, 16));
  size_t RealLen = AlignedStringLen + Size + 1;
  if (RealLen <= Size) // Overflow.
    return nullptr;
  char *Mem = static_cast<char *>(::operator new(RealLen, std::nothrow));
  if (!Mem)
    return nullptr;

  copyName(Mem + sizeof(MemBuffer), Name);
  char *Buf = Mem + AlignedStringLen;
  Buf[Size] = '\0';
  auto *Ret = new (Mem) MemBuffer(StringRef(Buf, Size), true);
  return std::unique_ptr<WritableMemoryBuffer>(Ret);
}

std::unique_ptr<WritableMemoryBuffer>
MemoryBuffer::getNewMemBuffer(size_t Size, const Twine &BufferName) {
  std::unique_ptr<WritableMemoryBuffer> Buf =
      WritableMemoryBuffer::getNewUninitMemBuffer(Size, BufferName);
  if (Buf && Size)
    std::memset(Buf->getBufferStart(), 0, Size);
  return Buf;
}

ErrorOr<std::unique_ptr<MemoryBuffer>>
MemoryBuffer::getFile(const Twine &Filename, int64_t FileSize,
                      bool RequiresNullTerminator, bool IsVolatile) {
  int FD;
  if (std::error_code EC = fs::openFileForRead(Filename, FD))
    return EC;
  ErrorOr<std::unique_ptr<MemoryBuffer>> Ret = getOpenFileImpl(
      FD, Filename, static_cast<uint64_t>(FileSize),
      static_cast<uint64_t>(FileSize), 0, RequiresNullTerminator, IsVolatile);
  ::close(FD);
  return Ret;
}

ErrorOr<std::unique_ptr<MemoryBuffer>>
MemoryBuffer::getFileOrSTDIN(const Twine &Filename, int64_t FileSize,
                             bool RequiresNullTerminator) {
  SmallString<256> NameStorage;
  StringRef Name = Filename.toStringRef(NameStorage);
  if (Name == "-")
    return getSTDIN();
  return getFile(Filename, FileSize, RequiresNullTerminator, false);
}

ErrorOr<std::unique_ptr<MemoryBuffer>>
MemoryBuffer::getOpenFile(int FD, const Twine &Filename, uint64_t FileSize,
                          bool RequiresNullTerminator, bool IsVolatile) {
  return getOpenFileImpl(FD, Filename, FileSize, FileSize, 0,
                         RequiresNullTerminator, IsVolatile);
}

ErrorOr<std::unique_ptr<MemoryBuffer>>
MemoryBuffer::getFileAsStream(const Twine &Filename) {
  int FD;
  if (std::error_code EC = fs::openFileForRead(Filename, FD))
    return EC;
  ErrorOr<std::unique_ptr<MemoryBuffer>> Ret =
      getMemoryBufferForStream(FD, Filename);
  ::close(FD);
  return Ret;
}

ErrorOr<std::unique_ptr<MemoryBuffer>> MemoryBuffer::getSTDIN() {
  // Standard input needs no binary switch on this platform.
  return getMemoryBufferForStream(0, "<stdin>");
}
