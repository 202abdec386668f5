// Buffered output streams. raw_ostream owns at most its own internal buffer;
// the sink (a descriptor, a std::string, a character vector) belongs to the
// caller and must outlive the stream. raw_fd_ostream closes its descriptor
// only when asked to, and never descriptors 0, 1 and 2. outs() and errs()
// are process-wide and live until exit. Not thread-safe.
#ifndef OVRA_FOUNDATION_RAW_OSTREAM_H
#define OVRA_FOUNDATION_RAW_OSTREAM_H

#include "Foundation/FileDescriptor.h"
#include "Foundation/StringRef.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>

namespace ovra {

class format_object_base;
class formatv_object_base;
class FormattedString;
class FormattedNumber;
template <typename T> class SmallVectorImpl;

class raw_ostream {
public:
  enum BufferKind : uint32_t { Unbuffered = 0, InternalBuffer = 1 };

  enum Colors {
    BLACK = 0,
    RED,
    GREEN,
    YELLOW,
    BLUE,
    MAGENTA,
    CYAN,
    WHITE,
    SAVEDCOLOR // Bold only.
  };

  explicit raw_ostream(bool unbuffered = false)
      : BufferMode(unbuffered ? Unbuffered : InternalBuffer) {}
  raw_ostream(const raw_ostream &) = delete;
  raw_ostream &operator=(const raw_ostream &) = delete;

  // Frees an owned buffer; pending bytes are not written. Derived streams
  // flush in their own destructors.
  virtual ~raw_ostream();

  // The stream offset: what the sink received plus what is pending.
  uint64_t tell() const { return current_pos() + GetNumBytesInBuffer(); }

  // Switches to the preferred buffering (see preferred_buffer_size).
  void SetBuffered();

  // Flushes, then installs a new owned buffer of Size bytes.
  void SetBufferSize(size_t Size);

  // Flushes, then writes every byte straight to the sink.
  void SetUnbuffered();

  size_t GetBufferSize() const {
    if (BufferMode != Unbuffered && !OutBufStart)
      return preferred_buffer_size();
    return size_t(OutBufEnd - OutBufStart);
  }

  size_t GetNumBytesInBuffer() const { return size_t(OutBufCur - OutBufStart); }

  void flush() {
    if (OutBufCur != OutBufStart)
      flush_nonempty();
  }

  raw_ostream &operator<<(char C) {
    if (OutBufCur >= OutBufEnd)
      return write(static_cast<unsigned char>(C));
    *OutBufCur++ = C;
    return *this;
  }
  raw_ostream &operator<<(unsigned char C) {
    if (OutBufCur >= OutBufEnd)
      return write(C);
    *OutBufCur++ = static_cast<char>(C);
    return *this;
  }
  raw_ostream &operator<<(signed char C) {
    return *this << static_cast<char>(C);
  }

  raw_ostream &operator<<(StringRef Str) {
    size_t Size = Str.size();
    if (Size > size_t(OutBufEnd - OutBufCur))
      return write(Str.data(), Size);
    if (Size) {
      std::memcpy(OutBufCur, Str.data(), Size);
      OutBufCur += Size;
    }
    return *this;
  }

  // A null pointer writes nothing.
  raw_ostream &operator<<(const char *Str) {
    if (!Str)
      return *this;
    return *this << StringRef(Str, std::strlen(Str));
  }
  raw_ostream &operator<<(const std::string &Str) {
    return *this << StringRef(Str.data(), Str.size());
  }
  raw_ostream &operator<<(const SmallVectorImpl<char> &Str);

  raw_ostream &operator<<(unsigned long N);
  raw_ostream &operator<<(long N);
  raw_ostream &operator<<(unsigned long long N);
  raw_ostream &operator<<(long long N);
  raw_ostream &operator<<(unsigned int N) {
    return *this << static_cast<unsigned long>(N);
  }
  raw_ostream &operator<<(int N) { return *this << static_cast<long>(N); }
  // "%e" style with six digits after the point.
  raw_ostream &operator<<(double N);
  // "0x" and lower-case hexadecimal digits.
  raw_ostream &operator<<(const void *P);

  raw_ostream &operator<<(const format_object_base &Fmt);
  raw_ostream &operator<<(const formatv_object_base &Obj);
  raw_ostream &operator<<(const FormattedString &Str);
  raw_ostream &operator<<(const FormattedNumber &N);

  // Lower-case hexadecimal, no prefix.
  raw_ostream &write_hex(unsigned long long N);

  // C-style escapes; non-printable bytes as three octal digits, or as "\x"
  // and two upper-case hex digits with UseHexEscapes.
  raw_ostream &write_escaped(StringRef Str, bool UseHexEscapes = false);

  raw_ostream &write(unsigned char C);
  raw_ostream &write(const char *Ptr, size_t Size);

  // NumSpaces spaces, in pieces of at most 80.
  raw_ostream &indent(unsigned NumSpaces);
  // NumZeros NUL bytes, in pieces of at most 80.
  raw_ostream &write_zeros(unsigned NumZeros);

  // Colour hooks. The base streams have no colours and do nothing.
  virtual raw_ostream &changeColor(enum Colors Color, bool Bold = false,
                                   bool BG = false) {
    (void)Color;
    (void)Bold;
    (void)BG;
    return *this;
  }
  virtual raw_ostream &resetColor() { return *this; }
  virtual raw_ostream &reverseColor() { return *this; }
  virtual bool is_displayed() const { return false; }
  virtual bool has_colors() const { return is_displayed(); }

  // Frees an owned buffer and installs [BufferStart, BufferStart + Size)
  // with Mode; an InternalBuffer range must come from new[] and becomes
  // owned. Does not flush: call it only with nothing pending.
  void SetBufferAndMode(char *BufferStart, size_t Size, BufferKind Mode);

protected:
  // Hands Size bytes to the sink. Never called with the buffer's own bytes
  // still counted as pending.
  virtual void write_impl(const char *Ptr, size_t Size) = 0;

  // Hook for derived streams; does nothing here.
  virtual void handle() {}

  // The number of bytes the sink has received.
  virtual uint64_t current_pos() const = 0;

  // Size for a lazily created buffer; 0 means unbuffered.
  virtual size_t preferred_buffer_size() const;

  const char *getBufferStart() const { return OutBufStart; }

private:
  void flush_nonempty();
  // Copies Size bytes that are known to fit into the buffer.
  void copy_to_buffer(const char *Ptr, size_t Size);

  char *OutBufStart = nullptr;
  char *OutBufEnd = nullptr;
  char *OutBufCur = nullptr;
  BufferKind BufferMode;
};

// A stream whose sink also accepts writes at an absolute offset.
class raw_pwrite_stream : public raw_ostream {
public:
  explicit raw_pwrite_stream(bool Unbuffered = false)
      : raw_ostream(Unbuffered) {}

  // Overwrites Size bytes at Offset; Offset + Size must not exceed tell().
  void pwrite(const char *Ptr, size_t Size, uint64_t Offset);

protected:
  virtual void pwrite_impl(const char *Ptr, size_t Size, uint64_t Offset) = 0;
};

// Stream on a file descriptor. Write, seek and close failures are recorded
// and reported when the stream is destroyed, as the fatal error
// "IO failure on output stream: <message>", unless cleared first.
class raw_fd_ostream : public raw_pwrite_stream {
public:
  // Opens Filename for writing with permission bits 0666 (under the umask);
  // "-" means standard output. Flags are sys::fs::OpenFlags values
  // (System/FileSystem.h), or FileDescriptor::WriteFlags inside Foundation.
  // On failure EC is set and the stream has no descriptor.
  raw_fd_ostream(StringRef Filename, std::error_code &EC, unsigned Flags = 0);

  // Takes FD as it is; closes it at close() or destruction only when
  // shouldClose is set and FD is above 2.
  raw_fd_ostream(int FD, bool shouldClose, bool unbuffered = false);

  ~raw_fd_ostream() override;

  // Flushes and closes the descriptor (0, 1 and 2 stay open); the
  // descriptor becomes -1.
  void close();

  bool supportsSeeking() const { return SupportsSeeking; }

  // Flushes and moves the offset; returns the new position, or -1 as
  // unsigned after recording the error.
  uint64_t seek(uint64_t Offset);

  int getFD() const { return FD; }

  std::error_code error() const { return EC; }
  bool has_error() const { return bool(EC); }
  // Forgets a recorded error, so that destruction does not report it.
  void clear_error() { EC = std::error_code(); }

  raw_ostream &changeColor(enum Colors Color, bool Bold = false,
                           bool BG = false) override;
  raw_ostream &resetColor() override;
  raw_ostream &reverseColor() override;
  bool is_displayed() const override;
  bool has_colors() const override;

protected:
  void error_detected(std::error_code Err) { EC = Err; }

private:
  void write_impl(const char *Ptr, size_t Size) override;
  void pwrite_impl(const char *Ptr, size_t Size, uint64_t Offset) override;
  uint64_t current_pos() const override { return Pos; }
  size_t preferred_buffer_size() const override;
  // Writes terminal control bytes without counting them as output.
  void writeControl(const char *Seq);
  void init(int FD, bool shouldClose);

  int FD = -1;
  bool ShouldClose = false;
  bool SupportsSeeking = false;
  std::error_code EC;
  uint64_t Pos = 0;
};

// Standard output, buffered by its preferred block size, unbuffered on a
// terminal. Flushed at normal exit; a recorded write error then becomes a
// fatal error with exit status 1.
raw_fd_ostream &outs();

// Standard error, unbuffered. Writing here does not flush outs().
raw_fd_ostream &errs();

// Appends to a std::string. Buffered: the string is complete only after
// flush(), str() or destruction.
class raw_string_ostream : public raw_ostream {
public:
  explicit raw_string_ostream(std::string &Str) : OS(Str) {}
  ~raw_string_ostream() override;

  // Flushes and returns the target.
  std::string &str() {
    flush();
    return OS;
  }

private:
  void write_impl(const char *Ptr, size_t Size) override;
  uint64_t current_pos() const override { return OS.size(); }

  std::string &OS;
};

// Appends to a character vector. Unbuffered, so the vector is current after
// every write.
class raw_svector_ostream : public raw_pwrite_stream {
public:
  explicit raw_svector_ostream(SmallVectorImpl<char> &O);
  ~raw_svector_ostream() override = default;

  // The vector's contents.
  StringRef str() const;

private:
  void write_impl(const char *Ptr, size_t Size) override;
  void pwrite_impl(const char *Ptr, size_t Size, uint64_t Offset) override;
  uint64_t current_pos() const override;

  SmallVectorImpl<char> &OS;
};

} // namespace ovra

#endif
