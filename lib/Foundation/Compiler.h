//===- Compiler.h - Portable attribute and builtin macros ------*- C++ -*-===//
//
// Macros that wrap compiler attributes and builtins so the rest of the code
// can state intent (no-return, likely branches, printf-style checking)
// without spelling compiler extensions. Header only; owns nothing.
//
//===----------------------------------------------------------------------===//

#ifndef OVRA_FOUNDATION_COMPILER_H
#define OVRA_FOUNDATION_COMPILER_H

#define OVRA_NODISCARD [[nodiscard]]
#define OVRA_FALLTHROUGH [[fallthrough]]
#define OVRA_ATTRIBUTE_UNUSED __attribute__((__unused__))
#define OVRA_ATTRIBUTE_USED __attribute__((__used__))
#define OVRA_ATTRIBUTE_NORETURN __attribute__((__noreturn__))
#define OVRA_ATTRIBUTE_NOINLINE __attribute__((__noinline__))
#define OVRA_ATTRIBUTE_ALWAYS_INLINE inline __attribute__((__always_inline__))
#define OVRA_ATTRIBUTE_RETURNS_NONNULL __attribute__((__returns_nonnull__))
#define OVRA_ATTRIBUTE_RETURNS_NOALIAS __attribute__((__malloc__))
#define OVRA_ATTRIBUTE_DEPRECATED(decl, msg)                                   \
  decl __attribute__((deprecated(msg)))
#define OVRA_ATTRIBUTE_PRINTF(fmt, first)                                      \
  __attribute__((__format__(__printf__, fmt, first)))
#define OVRA_ATTRIBUTE_PACKED __attribute__((__packed__))

#define OVRA_LIKELY(expr) __builtin_expect(static_cast<bool>(expr), true)
#define OVRA_UNLIKELY(expr) __builtin_expect(static_cast<bool>(expr), false)

#define OVRA_BUILTIN_UNREACHABLE __builtin_unreachable()
#define OVRA_BUILTIN_TRAP __builtin_trap()

#define OVRA_ALIGNAS(x) alignas(x)

#if defined(__SANITIZE_ADDRESS__)
#define OVRA_ADDRESS_SANITIZER_BUILD 1
#else
#define OVRA_ADDRESS_SANITIZER_BUILD 0
#endif

#endif // OVRA_FOUNDATION_COMPILER_H
