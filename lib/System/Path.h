// Textual path manipulation: splitting a path into components, extracting
// its parts, joining and rewriting paths. Nothing here touches the file
// system except `native` (home directory) and `system_temp_directory`
// (environment). Extracting functions return views into their argument;
// building functions write into a caller-owned buffer.
#ifndef OVRA_SYSTEM_PATH_H
#define OVRA_SYSTEM_PATH_H

#include "Foundation/SmallVector.h"
#include "Foundation/StringRef.h"
#include "Foundation/Twine.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace ovra {
namespace sys {
namespace path {

// Only `windows` is ever tested: every other value behaves as POSIX.
enum class Style : uint32_t { windows = 0, posix = 1, native = 2 };

namespace detail {
/// What the forward and the backward component iterators share: the path,
/// the current component and its offset.
template <typename Derived> class component_iterator_base {
public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = const StringRef;
  using difference_type = std::ptrdiff_t;
  using pointer = value_type *;
  using reference = value_type &;

  reference operator*() const { return Component; }
  pointer operator->() const { return &Component; }
  bool operator!=(const Derived &RHS) const {
    return !(static_cast<const Derived &>(*this) == RHS);
  }
  /// Distance in bytes between the positions of two iterators.
  std::ptrdiff_t operator-(const Derived &RHS) const {
    return static_cast<std::ptrdiff_t>(Position) -
           static_cast<std::ptrdiff_t>(RHS.Position);
  }

protected:
  StringRef Path;      // The whole path.
  StringRef Component; // The current component; empty at the end.
  size_t Position = 0; // Offset of Component in Path.
  Style S = Style::native;
};
} // namespace detail

/// Forward iterator over the components of a path. The root name, the root
/// directory and, after a trailing separator, a final "." are components.
class const_iterator : public detail::component_iterator_base<const_iterator> {
public:
  const_iterator &operator++();
  bool operator==(const const_iterator &RHS) const;

private:
  friend const_iterator begin(StringRef Path, Style S);
  friend const_iterator end(StringRef Path);
};

/// Backward iterator over the components of a path.
class reverse_iterator
    : public detail::component_iterator_base<reverse_iterator> {
public:
  reverse_iterator &operator++();
  bool operator==(const reverse_iterator &RHS) const;

private:
  friend reverse_iterator rbegin(StringRef Path, Style S);
  friend reverse_iterator rend(StringRef Path);
};

const_iterator begin(StringRef Path, Style S = Style::native);
const_iterator end(StringRef Path);
reverse_iterator rbegin(StringRef Path, Style S = Style::native);
reverse_iterator rend(StringRef Path);

bool is_separator(char Value, Style S = Style::native);
/// The separator inserted when joining: "/" or, in Windows syntax, "\".
StringRef get_separator(Style S = Style::native);

// Extracting operations: views into the path, empty when absent.
StringRef root_name(StringRef Path, Style S = Style::native);
StringRef root_directory(StringRef Path, Style S = Style::native);
StringRef root_path(StringRef Path, Style S = Style::native);
StringRef relative_path(StringRef Path, Style S = Style::native);
StringRef parent_path(StringRef Path, Style S = Style::native);
StringRef filename(StringRef Path, Style S = Style::native);
StringRef stem(StringRef Path, Style S = Style::native);
StringRef extension(StringRef Path, Style S = Style::native);

bool has_root_name(const Twine &Path, Style S = Style::native);
bool has_root_directory(const Twine &Path, Style S = Style::native);
bool has_root_path(const Twine &Path, Style S = Style::native);
bool has_relative_path(const Twine &Path, Style S = Style::native);
bool has_parent_path(const Twine &Path, Style S = Style::native);
bool has_filename(const Twine &Path, Style S = Style::native);
bool has_stem(const Twine &Path, Style S = Style::native);
bool has_extension(const Twine &Path, Style S = Style::native);
bool is_absolute(const Twine &Path, Style S = Style::native);
bool is_relative(const Twine &Path, Style S = Style::native);

/// Appends up to four components, inserting one separator between parts
/// where none is present. A default (empty-kind) twine is skipped; a twine
/// that renders to an empty text still counts, so "a" + "" gives "a/".
void append(SmallVectorImpl<char> &Path, const Twine &A,
            const Twine &B = Twine(), const Twine &C = Twine(),
            const Twine &D = Twine());
void append(SmallVectorImpl<char> &Path, Style S, const Twine &A,
            const Twine &B = Twine(), const Twine &C = Twine(),
            const Twine &D = Twine());

/// Replaces (or, with an empty extension, removes) the file name's
/// extension; a leading "." is added when missing.
void replace_extension(SmallVectorImpl<char> &Path, const Twine &Extension,
                       Style S = Style::native);

/// Converts separators in place. POSIX syntax turns a lone backslash into a
/// slash and keeps doubled ones; Windows syntax turns slashes into
/// backslashes and expands a leading "~".
void native(SmallVectorImpl<char> &Path, Style S = Style::native);
void native(const Twine &Path, SmallVectorImpl<char> &Result,
            Style S = Style::native);

/// Drops "." components and, with RemoveDotDot, folds ".." into the
/// component before it; separator runs collapse. True when Path changed.
bool remove_dots(SmallVectorImpl<char> &Path, bool RemoveDotDot = false,
                 Style S = Style::native);

/// The temporary directory: with ErasedOnReboot the first of "TMPDIR",
/// "TMP", "TEMP", "TEMPDIR" that is set, else "/tmp".
void system_temp_directory(bool ErasedOnReboot, SmallVectorImpl<char> &Result);

} // namespace path
} // namespace sys
} // namespace ovra

#endif // OVRA_SYSTEM_PATH_H
