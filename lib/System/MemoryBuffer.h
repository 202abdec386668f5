// Immutable byte buffers with a name: the unit of source text. A buffer
// made with the NUL-terminator requirement has a 0 byte just past its end,
// so scanners can stop without a length test. Creators return ownership;
// getMemBuffer borrows the caller's bytes, which must outlive the buffer.
// Every buffer is one allocation holding its object, its name and, when
// owned, its bytes.
#ifndef OVRA_SYSTEM_MEMORYBUFFER_H
#define OVRA_SYSTEM_MEMORYBUFFER_H

#include "Foundation/ErrorOr.h"
#include "Foundation/StringRef.h"
#include "Foundation/Twine.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace ovra {

class MemoryBufferRef;
class WritableMemoryBuffer;

class MemoryBuffer {
public:
  enum BufferKind { MemoryBuffer_Malloc = 0, MemoryBuffer_MMap = 1 };

  MemoryBuffer(const MemoryBuffer &) = delete;
  MemoryBuffer &operator=(const MemoryBuffer &) = delete;
  virtual ~MemoryBuffer();

  /// The buffer's name, usually the file it was read from.
  virtual StringRef getBufferIdentifier() const { return "Unknown buffer"; }
  /// Whether the bytes are on the heap (or borrowed) or a file mapping.
  virtual BufferKind getBufferKind() const = 0;

  const char *getBufferStart() const { return BufferStart; }
  const char *getBufferEnd() const { return BufferEnd; }
  size_t getBufferSize() const { return size_t(BufferEnd - BufferStart); }
  StringRef getBuffer() const {
    return StringRef(BufferStart, getBufferSize());
  }
  MemoryBufferRef getMemBufferRef() const;

  /// Reads a file, mapping it when that is worth it. FileSize -1 means
  /// unknown. A volatile file (one that may change while in use) is never
  /// mapped.
  static ErrorOr<std::unique_ptr<MemoryBuffer>>
  getFile(const Twine &Filename, int64_t FileSize = -1,
          bool RequiresNullTerminator = true, bool IsVolatile = false);

  /// Standard input for "-" (named "<stdin>"), else the file.
  static ErrorOr<std::unique_ptr<MemoryBuffer>>
  getFileOrSTDIN(const Twine &Filename, int64_t FileSize = -1,
                 bool RequiresNullTerminator = true);

  /// Reads the file behind FD, which stays open.
  static ErrorOr<std::unique_ptr<MemoryBuffer>>
  getOpenFile(int FD, const Twine &Filename, uint64_t FileSize,
              bool RequiresNullTerminator = true, bool IsVolatile = false);

  /// Reads a file with plain reads, never mapping it.
  static ErrorOr<std::unique_ptr<MemoryBuffer>>
  getFileAsStream(const Twine &Filename);

  /// Reads standard input to its end, named "<stdin>".
  static ErrorOr<std::unique_ptr<MemoryBuffer>> getSTDIN();

  /// A buffer over the caller's bytes, not copied. RequiresNullTerminator
  /// is the caller's promise that a 0 byte follows them; it is not checked.
  static std::unique_ptr<MemoryBuffer>
  getMemBuffer(StringRef InputData, StringRef BufferName = "",
               bool RequiresNullTerminator = true);
  static std::unique_ptr<MemoryBuffer>
  getMemBuffer(MemoryBufferRef Ref, bool RequiresNullTerminator = true);

  /// A NUL-terminated copy of the bytes; null when allocation fails.
  static std::unique_ptr<MemoryBuffer>
  getMemBufferCopy(StringRef InputData, const Twine &BufferName = "");

  /// A buffer of Size zero bytes; null when allocation fails.
  static std::unique_ptr<WritableMemoryBuffer>
  getNewMemBuffer(size_t Size, const Twine &BufferName = "");

protected:
  MemoryBuffer() = default;
  /// Sets the byte range; with RequiresNullTerminator, BufEnd[0] must be 0.
  void init(const char *BufStart, const char *BufEnd,
            bool RequiresNullTerminator);

private:
  const char *BufferStart = nullptr;
  const char *BufferEnd = nullptr;
};

/// A memory buffer whose bytes its owner may write.
class WritableMemoryBuffer : public MemoryBuffer {
public:
  char *getBufferStart() {
    return const_cast<char *>(MemoryBuffer::getBufferStart());
  }
  char *getBufferEnd() {
    return const_cast<char *>(MemoryBuffer::getBufferEnd());
  }
  using MemoryBuffer::getBufferEnd;
  using MemoryBuffer::getBufferStart;

  /// Size uninitialised bytes followed by a 0 byte; null when allocation
  /// fails. The bytes start 16-byte aligned.
  static std::unique_ptr<WritableMemoryBuffer>
  getNewUninitMemBuffer(size_t Size, const Twine &BufferName = "");

protected:
  WritableMemoryBuffer() = default;
};

/// A view of a buffer's bytes together with its name; owns neither.
class MemoryBufferRef {
public:
  MemoryBufferRef() = default;
  MemoryBufferRef(const MemoryBuffer &Buffer)
      : Buffer(Buffer.getBuffer()), Identifier(Buffer.getBufferIdentifier()) {}
  MemoryBufferRef(StringRef Buffer, StringRef Identifier)
      : Buffer(Buffer), Identifier(Identifier) {}

  StringRef getBuffer() const { return Buffer; }
  StringRef getBufferIdentifier() const { return Identifier; }
  const char *getBufferStart() const { return Buffer.begin(); }
  const char *getBufferEnd() const { return Buffer.end(); }
  size_t getBufferSize() const { return Buffer.size(); }

private:
  StringRef Buffer;
  StringRef Identifier;
};

inline MemoryBufferRef MemoryBuffer::getMemBufferRef() const {
  return MemoryBufferRef(getBuffer(), getBufferIdentifier());
}

} // namespace ovra

#endif // OVRA_SYSTEM_MEMORYBUFFER_H
