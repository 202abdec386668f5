/*
 * Formats text, numbers and padding into a byte buffer and drains it to a sink that derived
 * streams supply through write_impl. Formatting operators end up in write or the inline operators,
 * which fill the space between OutBufCur and OutBufEnd and call flush_nonempty when it runs out.
 * The buffer is created lazily on the first write, so a null OutBufStart means either unbuffered
 * or not yet allocated, and BufferMode tells which. The descriptor stream keeps its offset in Pos
 * and holds the last error until destruction, while the string and vector streams take their
 * position from the target's size.
 */
#include "Foundation/raw_ostream.h"

#include "Foundation/ErrorHandling.h"
#include "Foundation/Format.h"
#include "Foundation/NativeFormatting.h"
#include "Foundation/SmallVector.h"
#include "Foundation/Twine.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace ovra {

// Cannot flush here: the derived part is already destroyed, so write_impl has no implementation
// left to call.
raw_ostream::~raw_ostream() {
  if (BufferMode == InternalBuffer)
    delete[] OutBufStart;
}

size_t raw_ostream::preferred_buffer_size() const { return 8192; }

void raw_ostream::SetBuffered() {
  if (size_t Size = preferred_buffer_size())
    SetBufferSize(Size);
  else
    SetUnbuffered();
}

// Flushing comes first because SetBufferAndMode discards the old buffer. A Size of 0 ends up as an
// unbuffered stream.
void raw_ostream::SetBufferSize(size_t Size) {
  flush();
  SetBufferAndMode(new char[Size], Size, InternalBuffer);
}

void raw_ostream::SetUnbuffered() {
  flush();
  SetBufferAndMode(nullptr, 0, Unbuffered);
}

void raw_ostream::SetBufferAndMode(char *BufferStart, size_t Size,
                                   BufferKind Mode) {
  // Callers flush beforehand; the old buffer is freed below together with whatever it still holds.
  assert(OutBufCur == OutBufStart && "pending bytes would be lost");
  if (BufferMode == InternalBuffer)
    delete[] OutBufStart;
  // A buffer without room could never drain: treat it as none.
  if (Size == 0 && BufferStart) {
    if (Mode == InternalBuffer)
      delete[] BufferStart;
    BufferStart = nullptr;
    Mode = Unbuffered;
  }
  // With no buffer the three pointers are null, so the free space computes as 0 and writes take
  // the slow path.
  OutBufStart = BufferStart;
  OutBufEnd = BufferStart ? BufferStart + Size : nullptr;
  OutBufCur = OutBufStart;
  BufferMode = Mode;
}

void raw_ostream::flush_nonempty() {
  assert(OutBufCur > OutBufStart && "nothing to flush");
  size_t Length = size_t(OutBufCur - OutBufStart);
  // Empty the buffer first: write_impl may write to this stream again.
  OutBufCur = OutBufStart;
  write_impl(OutBufStart, Length);
}

// Does not flush or grow; callers make sure that Size fits. The small cases fall through, so a
// Size of 3 stores bytes 2, 1 and 0 and then advances the cursor once.
void raw_ostream::copy_to_buffer(const char *Ptr, size_t Size) {
  assert(Size <= size_t(OutBufEnd - OutBufCur) && "buffer overrun");
  // Most writes are a few bytes: skip the memcpy call for them.
  switch (Size) {
  case 4:
    OutBufCur[3] = Ptr[3];
    [[fallthrough]];
  case 3:
    OutBufCur[2] = Ptr[2];
    [[fallthrough]];
  case 2:
    OutBufCur[1] = Ptr[1];
    [[fallthrough]];
  case 1:
    OutBufCur[0] = Ptr[0];
    [[fallthrough]];
  case 0:
    break;
  default:
    std::memcpy(OutBufCur, Ptr, Size);
    break;
  }
  OutBufCur += Size;
}

raw_ostream &raw_ostream::write(unsigned char C) {
  // Also true when there is no buffer, since both pointers are null. That one test covers
  // unbuffered, not yet allocated and full.
  if (OutBufCur >= OutBufEnd) {
    if (!OutBufStart) {
      if (BufferMode == Unbuffered) {
        char Byte = char(C);
        write_impl(&Byte, 1);
        return *this;
      }
      // The retry ends because SetBuffered either installs a buffer with room or switches to
      // Unbuffered, and both are handled above.
      SetBuffered();
      return write(C);
    }
    flush_nonempty();
  }
  *OutBufCur++ = char(C);
  return *this;
}

// Loops until the rest fits. With an empty 8192-byte buffer and 20000 bytes, 16384 go straight to
// the sink and 3616 are buffered. With 8000 bytes pending and 500 to write, 192 top up the buffer,
// it is flushed, and 308 are copied.
raw_ostream &raw_ostream::write(const char *Ptr, size_t Size) {
  while (Size > size_t(OutBufEnd - OutBufCur)) {
    if (!OutBufStart) {
      if (BufferMode == Unbuffered) {
        write_impl(Ptr, Size);
        return *this;
      }
      SetBuffered();
      continue;
    }

    size_t NumBytes = size_t(OutBufEnd - OutBufCur);
    // An empty buffer makes NumBytes the whole buffer size, and Size is larger, so at least one
    // full multiple is written and the loop makes progress.
    if (OutBufCur == OutBufStart) {
      // Empty buffer: pass whole multiples of its size straight through
      // and keep only the tail.
      size_t BytesToWrite = Size - (Size % NumBytes);
      write_impl(Ptr, BytesToWrite);
      Ptr += BytesToWrite;
      Size -= BytesToWrite;
      continue;
    }

    // Top up the buffer, flush it, go on with the rest.
    copy_to_buffer(Ptr, NumBytes);
    flush_nonempty();
    Ptr += NumBytes;
    Size -= NumBytes;
  }
  copy_to_buffer(Ptr, Size);
  return *this;
}

raw_ostream &raw_ostream::operator<<(const SmallVectorImpl<char> &Str) {
  return write(Str.data(), Str.size());
}

raw_ostream &raw_ostream::operator<<(unsigned long N) {
  write_integer(*this, N, 0, IntegerStyle::Integer);
  return *this;
}

raw_ostream &raw_ostream::operator<<(long N) {
  write_integer(*this, N, 0, IntegerStyle::Integer);
  return *this;
}

raw_ostream &raw_ostream::operator<<(unsigned long long N) {
  write_integer(*this, N, 0, IntegerStyle::Integer);
  return *this;
}

raw_ostream &raw_ostream::operator<<(long long N) {
  write_integer(*this, N, 0, IntegerStyle::Integer);
  return *this;
}

raw_ostream &raw_ostream::operator<<(double N) {
  ovra::write_double(*this, N, FloatStyle::Exponent);
  return *this;
}

// The ovra:: qualifier is needed: inside the class, a plain write_hex would find the member of
// that name instead of the namespace function.
raw_ostream &raw_ostream::operator<<(const void *P) {
  ovra::write_hex(*this, uint64_t(uintptr_t(P)), HexPrintStyle::PrefixLower);
  return *this;
}

raw_ostream &raw_ostream::write_hex(unsigned long long N) {
  ovra::write_hex(*this, N, HexPrintStyle::Lower);
  return *this;
}

// Byte 0xE9 becomes \351, or \xE9 with UseHexEscapes.
raw_ostream &raw_ostream::write_escaped(StringRef Str, bool UseHexEscapes) {
  for (size_t I = 0, E = Str.size(); I != E; ++I) {
    // The unsigned conversion keeps bytes above 0x7F positive, so the range test and the shifts
    // below work on values 0 to 255.
    unsigned char C = static_cast<unsigned char>(Str[I]);
    switch (C) {
    case '\\':
      *this << '\\' << '\\';
      break;
    case '\t':
      *this << '\\' << 't';
      break;
    case '\n':
      *this << '\\' << 'n';
      break;
    case '"':
      *this << '\\' << '"';
      break;
    default:
      if (C >= 0x20 && C <= 0x7E) {
        *this << char(C);
        break;
      }
      // Octal escapes are padded to three digits, so a digit that follows in the text cannot be
      // read as part of the escape: byte 1 followed by '2' gives \0012.
      if (UseHexEscapes) {
        static const char Hex[] = "0123456789ABCDEF";
        *this << '\\' << 'x' << Hex[C >> 4] << Hex[C & 15];
      } else {
        *this << '\\' << char('0' + ((C >> 6) & 7))
              << char('0' + ((C >> 3) & 7)) << char('0' + (C & 7));
      }
      break;
    }
  }
  return *this;
}

// A print result larger than the space offered means the text did not fit and gives the size to
// try next. With 50 bytes free and a result of 60, the cursor stays put, so the partial text is
// simply overwritten later, and the loop below starts with 60 bytes.
raw_ostream &raw_ostream::operator<<(const format_object_base &Fmt) {
  // Try straight into the free buffer space first.
  size_t NextBufferSize = 127;
  size_t BufferBytesLeft = size_t(OutBufEnd - OutBufCur);
  // With three bytes or fewer left, or no buffer at all, the attempt is skipped and the text goes
  // through the temporary vector.
  if (BufferBytesLeft > 3) {
    unsigned Room = unsigned(std::min<size_t>(BufferBytesLeft, UINT32_MAX));
    size_t BytesUsed = Fmt.print(OutBufCur, Room);
    if (BytesUsed <= Room) {
      OutBufCur += BytesUsed;
      return *this;
    }
    // Now we know the exact length the text needs.
    NextBufferSize = BytesUsed;
  }

  SmallVector<char, 128> V;
  while (true) {
    V.resize(NextBufferSize);
    size_t BytesUsed = Fmt.print(V.data(), unsigned(NextBufferSize));
    if (BytesUsed <= NextBufferSize)
      return write(V.data(), BytesUsed);
    NextBufferSize = BytesUsed;
  }
}

raw_ostream &raw_ostream::operator<<(const formatv_object_base &Obj) {
  Obj.format(*this);
  return *this;
}

// Text at least as wide as the field is written whole, never cut.
raw_ostream &raw_ostream::operator<<(const FormattedString &FS) {
  size_t Len = FS.Str.size();
  if (FS.Width <= Len || FS.Justify == FormattedString::JustifyNone)
    return *this << FS.Str;
  unsigned Difference = unsigned(FS.Width - Len);
  switch (FS.Justify) {
  case FormattedString::JustifyLeft:
    *this << FS.Str;
    indent(Difference);
    break;
  case FormattedString::JustifyRight:
    indent(Difference);
    *this << FS.Str;
    break;
  case FormattedString::JustifyCenter: {
    // An odd remainder goes to the right: width 10 with 3 characters pads 3 before and 4 after.
    unsigned PadBefore = Difference / 2;
    indent(PadBefore);
    *this << FS.Str;
    indent(Difference - PadBefore);
    break;
  }
  case FormattedString::JustifyNone:
    break;
  }
  return *this;
}

raw_ostream &raw_ostream::operator<<(const FormattedNumber &FN) {
  if (FN.Hex) {
    HexPrintStyle Style;
    if (FN.Upper)
      Style = FN.HexPrefix ? HexPrintStyle::PrefixUpper : HexPrintStyle::Upper;
    else
      Style = FN.HexPrefix ? HexPrintStyle::PrefixLower : HexPrintStyle::Lower;
    ovra::write_hex(*this, FN.HexValue, Style, size_t(FN.Width));
    return *this;
  }
  // The decimal text is rendered aside first, because its length, sign included, must be known
  // before the padding is written. The vector stream is unbuffered, so Buffer is complete without
  // a flush. For -42 in width 6, three spaces come first.
  SmallVector<char, 16> Buffer;
  raw_svector_ostream Stream(Buffer);
  ovra::write_integer(Stream, static_cast<long long>(FN.DecValue), 0,
                      IntegerStyle::Integer);
  if (Buffer.size() < FN.Width)
    indent(unsigned(FN.Width - Buffer.size()));
  return write(Buffer.data(), Buffer.size());
}

static const char Spaces[] = "                                        "
                             "                                        ";
static const char Zeros[80] = {};
static_assert(sizeof(Spaces) == 81, "80 spaces");

// Chars must point to at least 80 readable bytes. A count of 200 is written as 80, 80 and 40; a
// count of 0 writes nothing.
static raw_ostream &writePadding(raw_ostream &OS, unsigned N,
                                 const char *Chars) {
  constexpr unsigned Chunk = 80;
  while (N > 0) {
    unsigned Piece = std::min(N, Chunk);
    OS.write(Chars, Piece);
    N -= Piece;
  }
  return OS;
}

raw_ostream &raw_ostream::indent(unsigned NumSpaces) {
  return writePadding(*this, NumSpaces, Spaces);
}

raw_ostream &raw_ostream::write_zeros(unsigned NumZeros) {
  return writePadding(*this, NumZeros, Zeros);
}

//===----------------------------------------------------------------------===//
// raw_pwrite_stream
//===----------------------------------------------------------------------===//

void raw_pwrite_stream::pwrite(const char *Ptr, size_t Size, uint64_t Offset) {
  // tell() counts pending bytes too, so the range may cover data that has not reached the sink
  // yet.
  assert(Offset + Size <= tell() && "pwrite past the end of the stream");
  pwrite_impl(Ptr, Size, Offset);
}

//===----------------------------------------------------------------------===//
// raw_fd_ostream
//===----------------------------------------------------------------------===//

// Opens Filename, or picks standard output for "-".
static int openOutputFile(StringRef Filename, std::error_code &EC,
                          unsigned Flags) {
  EC = std::error_code();
  if (Filename.size() == 1 && Filename[0] == '-') {
    // Standard output needs no binary switch on this platform.
    return STDOUT_FILENO;
  }
  // open(2) wants a NUL-terminated path.
  char Small[128];
  std::string Large;
  const char *Path;
  // The strict comparison leaves room for the terminator: 127 characters still fit in Small, 128
  // go to the string.
  if (Filename.size() < sizeof(Small)) {
    if (!Filename.empty())
      std::memcpy(Small, Filename.data(), Filename.size());
    Small[Filename.size()] = '\0';
    Path = Small;
  } else {
    Large.assign(Filename.data(), Filename.size());
    Path = Large.c_str();
  }
  int FD = -1;
  EC = sys::FileDescriptor::openForWrite(Path, FD, Flags, 0666);
  return EC ? -1 : FD;
}

raw_fd_ostream::raw_fd_ostream(StringRef Filename, std::error_code &EC,
                               unsigned Flags)
    : raw_pwrite_stream(false) {
  // EC here is the caller's argument, which hides the member. init clears the member, so a failed
  // open is reported through the argument and does not by itself make destruction fatal.
  int NewFD = openOutputFile(Filename, EC, Flags);
  init(NewFD, true);
}

raw_fd_ostream::raw_fd_ostream(int fd, bool shouldClose, bool unbuffered)
    : raw_pwrite_stream(unbuffered) {
  init(fd, shouldClose);
}

// Starts Pos at the descriptor's current offset when it can seek, so tell() matches the file
// position even if the descriptor was already advanced; otherwise counting starts at 0.
void raw_fd_ostream::init(int fd, bool shouldClose) {
  FD = fd;
  EC = std::error_code();
  // Never close a missing descriptor, nor the standard ones.
  ShouldClose = shouldClose && FD > STDERR_FILENO;
  SupportsSeeking = false;
  Pos = 0;
  if (FD < 0)
    return;
  uint64_t Offset = 0;
  SupportsSeeking = sys::FileDescriptor::currentOffset(FD, Offset);
  Pos = SupportsSeeking ? Offset : 0;
}

// The flush has to happen here, while write_impl still dispatches to this class, and before the
// descriptor is closed. Errors from both steps are recorded in time for the check below.
raw_fd_ostream::~raw_fd_ostream() {
  if (FD >= 0) {
    flush();
    if (ShouldClose) {
      if (std::error_code E = sys::FileDescriptor::closeSafely(FD))
        error_detected(E);
    }
  }

  // A failure nobody looked at must not pass as success: stop here.
  if (has_error())
    report_fatal_error(Twine("IO failure on output stream: ") + EC.message(),
                       /*gen_crash_diag=*/false);
}

void raw_fd_ostream::write_impl(const char *Ptr, size_t Size) {
  // Advances even if the write then fails, so Pos counts the bytes handed over, not those known to
  // be stored.
  Pos += Size;
  if (std::error_code E = sys::FileDescriptor::writeAll(FD, Ptr, Size))
    error_detected(E);
}

// Closes a descriptor above 2 even if the stream was built with shouldClose false. Setting FD to
// -1 makes the destructor skip its flush and close, but an error recorded here is still reported
// there.
void raw_fd_ostream::close() {
  ShouldClose = false;
  flush();
  if (FD > STDERR_FILENO) {
    if (std::error_code E = sys::FileDescriptor::closeSafely(FD))
      error_detected(E);
  }
  FD = -1;
}

uint64_t raw_fd_ostream::seek(uint64_t Offset) {
  // Pending bytes belong at the old offset, so they must go out before the descriptor moves.
  flush();
  if (std::error_code E = sys::FileDescriptor::seekTo(FD, Offset)) {
    error_detected(E);
    Pos = uint64_t(-1);
  } else {
    Pos = Offset;
  }
  return Pos;
}

// Goes through the normal buffered path: the second seek flushes the patched bytes at Offset
// before it returns to the saved position.
void raw_fd_ostream::pwrite_impl(const char *Ptr, size_t Size,
                                 uint64_t Offset) {
  uint64_t Saved = tell();
  seek(Offset);
  write(Ptr, Size);
  seek(Saved);
}

size_t raw_fd_ostream::preferred_buffer_size() const {
  return sys::FileDescriptor::preferredBufferSize(FD);
}

// The subtraction also holds while the bytes are still buffered. With Pos 0 and 10 bytes pending,
// a 4-byte sequence makes 14 pending and wraps Pos to 2^64 - 4, so tell() still adds up to 10.
void raw_fd_ostream::writeControl(const char *Seq) {
  size_t Len = std::strlen(Seq);
  write(Seq, Len);
  // Control bytes are not output: keep tell() where it was.
  Pos -= Len;
}

raw_ostream &raw_fd_ostream::changeColor(enum Colors Color, bool Bold,
                                         bool BG) {
  const char *Code =
      Color == SAVEDCOLOR
          ? sys::FileDescriptor::outputBold()
          : sys::FileDescriptor::outputColor(unsigned(Color), Bold, BG);
  writeControl(Code);
  return *this;
}

raw_ostream &raw_fd_ostream::resetColor() {
  writeControl(sys::FileDescriptor::resetColor());
  return *this;
}

raw_ostream &raw_fd_ostream::reverseColor() {
  writeControl(sys::FileDescriptor::outputReverse());
  return *this;
}

bool raw_fd_ostream::is_displayed() const {
  return sys::FileDescriptor::isTerminal(FD);
}

// Colour escapes are never emitted by this system.
bool raw_fd_ostream::has_colors() const { return false; }

raw_fd_ostream &outs() {
  // Matters only in the call that constructs S; later calls leave it empty, so the assert holds.
  std::error_code EC;
  static raw_fd_ostream S("-", EC, sys::FileDescriptor::WF_None);
  assert(!EC);
  // Registered after S is built, so it runs just before S is destroyed at
  // exit: a write error reported by S's destructor then must not call exit
  // again.
  static const bool AtExitNoted =
      std::atexit([] { sys::noteExitInProgress(); }) == 0;
  (void)AtExitNoted;
  return S;
}

raw_fd_ostream &errs() {
  // The descriptor is not owned, and without a buffer messages appear at once.
  static raw_fd_ostream S(STDERR_FILENO, false, true);
  return S;
}

//===----------------------------------------------------------------------===//
// raw_string_ostream, raw_svector_ostream
//===----------------------------------------------------------------------===//

raw_string_ostream::~raw_string_ostream() { flush(); }

void raw_string_ostream::write_impl(const char *Ptr, size_t Size) {
  OS.append(Ptr, Size);
}

raw_svector_ostream::raw_svector_ostream(SmallVectorImpl<char> &O)
    : raw_pwrite_stream(/*Unbuffered=*/true), OS(O) {}

StringRef raw_svector_ostream::str() const {
  return StringRef(OS.data(), OS.size());
}

void raw_svector_ostream::write_impl(const char *Ptr, size_t Size) {
  OS.append(Ptr, Ptr + Size);
}

// The vector is the sink itself, so bytes are patched in place without seeking, and the append
// position stays at the vector's end.
void raw_svector_ostream::pwrite_impl(const char *Ptr, size_t Size,
                                      uint64_t Offset) {
  // Past the end would write outside the vector: grow it instead.
  if (Offset + Size > OS.size())
    OS.resize(size_t(Offset + Size));
  // Skips the copy for empty input, where Ptr may be null.
  if (Size)
    std::memcpy(OS.data() + Offset, Ptr, Size);
}

// Includes whatever the vector held before the stream was attached.
uint64_t raw_svector_ostream::current_pos() const { return OS.size(); }

} // namespace ovra
