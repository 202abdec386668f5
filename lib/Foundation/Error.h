//===- Error.h - Error values and their payloads ---------------*- C++ -*-===//
//
// Error is a move-only word: null for success, else the owner of one payload
// derived from ErrorInfoBase (several errors ride in one ErrorList). Moving
// leaves the source holding success; destroying an error frees its payload.
// ValueOrError<T> holds a T or an error payload. Handle errors with
// handleErrors/handleAllErrors, or turn them into text with toString, or
// drop them with consumeError.
//
//===----------------------------------------------------------------------===//

#ifndef OVRA_FOUNDATION_ERROR_H
#define OVRA_FOUNDATION_ERROR_H

#include "Foundation/Compiler.h"
#include "Foundation/ErrorHandling.h"
#include "Foundation/ErrorOr.h"
#include "Foundation/STLExtras.h"

#include <cassert>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

namespace ovra {

class ErrorSuccess;
class raw_ostream;
class Twine;

/// Base of every error payload. Class identity is the address of a static
/// byte named ID in each payload class.
class ErrorInfoBase {
public:
  virtual ~ErrorInfoBase() = default;

  /// Writes the payload's message to OS.
  virtual void log(raw_ostream &OS) const = 0;

  /// The message as a string; by default log() rendered into a string.
  virtual std::string message() const;

  /// A std::error_code standing for this payload.
  virtual std::error_code convertToErrorCode() const = 0;

  virtual const void *dynamicClassID() const = 0;

  /// True when ClassID is this payload's class or one of its bases.
  virtual bool isA(const void *const ClassID) const {
    return ClassID == classID();
  }

  template <typename ErrorInfoT> bool isA() const {
    return isA(ErrorInfoT::classID());
  }

  static const void *classID() { return &ID; }

private:
  virtual void anchor();

  static char ID;
};

/// Supplies dynamicClassID and isA for a payload class ThisErrT, which must
/// define `static char ID;`.
template <typename ThisErrT, typename ParentErrT = ErrorInfoBase>
class ErrorInfo : public ParentErrT {
public:
  using ParentErrT::ParentErrT;

  static const void *classID() { return &ThisErrT::ID; }

  const void *dynamicClassID() const override { return &ThisErrT::ID; }

  bool isA(const void *const ClassID) const override {
    return ClassID == classID() || ParentErrT::isA(ClassID);
  }
};

class OVRA_NODISCARD Error {
  friend class ErrorList;
  template <class T> friend class ValueOrError;
  template <typename... HandlerTs>
  friend Error handleErrors(Error E, HandlerTs &&... Handlers);

public:
  /// Success.
  Error() = default;

  static ErrorSuccess success();

  Error(const Error &Other) = delete;
  Error &operator=(const Error &Other) = delete;

  Error(Error &&Other) noexcept : Payload(Other.Payload) {
    Other.Payload = nullptr;
  }

  /// Takes ownership of a payload; a null pointer is success.
  Error(std::unique_ptr<ErrorInfoBase> P) : Payload(P.release()) {}

  Error &operator=(Error &&Other) noexcept {
    if (this != &Other) {
      delete Payload;
      Payload = Other.Payload;
      Other.Payload = nullptr;
    }
    return *this;
  }

  ~Error() { delete Payload; }

  /// True for a failure.
  explicit operator bool() const { return Payload != nullptr; }

  /// True when the payload is an ErrT (or derived from it).
  template <typename ErrT> bool isA() const {
    return Payload && Payload->isA(ErrT::classID());
  }

  /// The payload, still owned by this error; null for success.
  const ErrorInfoBase *getPayload() const { return Payload; }

  /// Class identifier of the payload; null for success.
  const void *dynamicClassID() const {
    return Payload ? Payload->dynamicClassID() : nullptr;
  }

private:
  std::unique_ptr<ErrorInfoBase> takePayload() {
    std::unique_ptr<ErrorInfoBase> Tmp(Payload);
    Payload = nullptr;
    return Tmp;
  }

  ErrorInfoBase *Payload = nullptr;
};

/// The success value, a distinct type so it cannot initialise a
/// ValueOrError by accident.
class ErrorSuccess final : public Error {};

inline ErrorSuccess Error::success() { return ErrorSuccess(); }

/// Creates an error holding a new ErrT built from Args.
template <typename ErrT, typename... ArgTs> Error make_error(ArgTs &&... Args) {
  return Error(std::make_unique<ErrT>(std::forward<ArgTs>(Args)...));
}

/// Payload holding several errors, in order.
class ErrorList final : public ErrorInfo<ErrorList> {
  template <typename... HandlerTs>
  friend Error handleErrors(Error E, HandlerTs &&... Handlers);

public:
  static char ID;

  /// Writes "Multiple errors:\n" and each payload's log followed by "\n".
  void log(raw_ostream &OS) const override;
  /// Code 1 of the error category.
  std::error_code convertToErrorCode() const override;

  /// Joins two errors into one; see Error.cpp for the four cases.
  static Error join(Error E1, Error E2);

  const std::vector<std::unique_ptr<ErrorInfoBase>> &payloads() const {
    return Payloads;
  }

private:
  ErrorList(std::unique_ptr<ErrorInfoBase> Payload1,
            std::unique_ptr<ErrorInfoBase> Payload2) {
    Payloads.push_back(std::move(Payload1));
    Payloads.push_back(std::move(Payload2));
  }

  std::vector<std::unique_ptr<ErrorInfoBase>> Payloads;
};

inline Error joinErrors(Error E1, Error E2) {
  return ErrorList::join(std::move(E1), std::move(E2));
}

/// Payload holding a message rendered once from a Twine and an error code.
class StringError : public ErrorInfo<StringError> {
public:
  static char ID;

  StringError(const Twine &S, std::error_code EC);

  /// Writes the message alone: no prefix, no newline.
  void log(raw_ostream &OS) const override;
  std::error_code convertToErrorCode() const override;

  const std::string &getMessage() const { return Msg; }

private:
  std::string Msg;
  std::error_code EC;
};

/// Shorthand for make_error<StringError>(Msg, EC).
Error createStringError(std::error_code EC, const Twine &Msg);

/// Payload wrapping a plain std::error_code; its log is the code's message.
class ECError : public ErrorInfo<ECError> {
public:
  static char ID;

  explicit ECError(std::error_code EC) : EC(EC) {}

  void setErrorCode(std::error_code EC) { this->EC = EC; }
  std::error_code convertToErrorCode() const override { return EC; }
  void log(raw_ostream &OS) const override;

protected:
  std::error_code EC;
};

/// Code 2 of the error category: an error with no system equivalent.
std::error_code inconvertibleErrorCode();

/// An error for a non-zero code; success for the success code.
Error errorCodeToError(std::error_code EC);

/// The code of each payload (the last one for a list); consumes Err.
/// Success gives the success code.
std::error_code errorToErrorCode(Error Err);

namespace detail {

// Deduces which payload class a handler accepts from its parameter: a
// reference to ErrT, or a std::unique_ptr<ErrT>. A handler returns void or
// an Error.
template <typename HandlerT>
struct ErrorHandlerTraits
    : public ErrorHandlerTraits<decltype(
          &std::remove_reference<HandlerT>::type::operator())> {};

template <typename ErrT> struct ErrorHandlerTraits<Error (&)(ErrT &)> {
  static bool appliesTo(const ErrorInfoBase &E) {
    return E.template isA<typename std::remove_const<ErrT>::type>();
  }
  template <typename HandlerT>
  static Error apply(HandlerT &&H, std::unique_ptr<ErrorInfoBase> E) {
    assert(appliesTo(*E) && "Applying incorrect handler");
    return H(static_cast<ErrT &>(*E));
  }
};

template <typename ErrT> struct ErrorHandlerTraits<void (&)(ErrT &)> {
  static bool appliesTo(const ErrorInfoBase &E) {
    return E.template isA<typename std::remove_const<ErrT>::type>();
  }
  template <typename HandlerT>
  static Error apply(HandlerT &&H, std::unique_ptr<ErrorInfoBase> E) {
    assert(appliesTo(*E) && "Applying incorrect handler");
    H(static_cast<ErrT &>(*E));
    return Error::success();
  }
};

template <typename ErrT>
struct ErrorHandlerTraits<Error (&)(std::unique_ptr<ErrT>)> {
  static bool appliesTo(const ErrorInfoBase &E) {
    return E.template isA<ErrT>();
  }
  template <typename HandlerT>
  static Error apply(HandlerT &&H, std::unique_ptr<ErrorInfoBase> E) {
    assert(appliesTo(*E) && "Applying incorrect handler");
    std::unique_ptr<ErrT> SubE(static_cast<ErrT *>(E.release()));
    return H(std::move(SubE));
  }
};

template <typename ErrT>
struct ErrorHandlerTraits<void (&)(std::unique_ptr<ErrT>)> {
  static bool appliesTo(const ErrorInfoBase &E) {
    return E.template isA<ErrT>();
  }
  template <typename HandlerT>
  static Error apply(HandlerT &&H, std::unique_ptr<ErrorInfoBase> E) {
    assert(appliesTo(*E) && "Applying incorrect handler");
    std::unique_ptr<ErrT> SubE(static_cast<ErrT *>(E.release()));
    H(std::move(SubE));
    return Error::success();
  }
};

// Call operators of lambdas and function objects, const or not.
template <typename C, typename RetT, typename ErrT>
struct ErrorHandlerTraits<RetT (C::*)(ErrT &)>
    : public ErrorHandlerTraits<RetT (&)(ErrT &)> {};
template <typename C, typename RetT, typename ErrT>
struct ErrorHandlerTraits<RetT (C::*)(ErrT &) const>
    : public ErrorHandlerTraits<RetT (&)(ErrT &)> {};
template <typename C, typename RetT, typename ErrT>
struct ErrorHandlerTraits<RetT (C::*)(std::unique_ptr<ErrT>)>
    : public ErrorHandlerTraits<RetT (&)(std::unique_ptr<ErrT>)> {};
template <typename C, typename RetT, typename ErrT>
struct ErrorHandlerTraits<RetT (C::*)(std::unique_ptr<ErrT>) const>
    : public ErrorHandlerTraits<RetT (&)(std::unique_ptr<ErrT>)> {};
// Plain functions.
template <typename RetT, typename ErrT>
struct ErrorHandlerTraits<RetT (*)(ErrT &)>
    : public ErrorHandlerTraits<RetT (&)(ErrT &)> {};
template <typename RetT, typename ErrT>
struct ErrorHandlerTraits<RetT (*)(std::unique_ptr<ErrT>)>
    : public ErrorHandlerTraits<RetT (&)(std::unique_ptr<ErrT>)> {};

inline Error handleErrorImpl(std::unique_ptr<ErrorInfoBase> Payload) {
  return Error(std::move(Payload));
}

template <typename HandlerT, typename... HandlerTs>
Error handleErrorImpl(std::unique_ptr<ErrorInfoBase> Payload,
                      HandlerT &&Handler, HandlerTs &&... Handlers) {
  if (ErrorHandlerTraits<HandlerT>::appliesTo(*Payload))
    return ErrorHandlerTraits<HandlerT>::apply(std::forward<HandlerT>(Handler),
                                               std::move(Payload));
  return handleErrorImpl(std::move(Payload),
                         std::forward<HandlerTs>(Handlers)...);
}

} // namespace detail

/// Runs the first matching handler on each payload (each element of a list
/// in order); payloads no handler accepts come back, joined, as the result.
/// A handler may return an Error, which replaces the payload it handled.
template <typename... HandlerTs>
Error handleErrors(Error E, HandlerTs &&... Hs) {
  if (!E)
    return Error::success();

  std::unique_ptr<ErrorInfoBase> Payload = E.takePayload();

  if (Payload->isA<ErrorList>()) {
    ErrorList &List = static_cast<ErrorList &>(*Payload);
    Error R;
    for (auto &P : List.Payloads)
      R = ErrorList::join(std::move(R),
                          detail::handleErrorImpl(
                              std::move(P), std::forward<HandlerTs>(Hs)...));
    return R;
  }

  return detail::handleErrorImpl(std::move(Payload),
                                 std::forward<HandlerTs>(Hs)...);
}

/// Ends the process with a fatal error when Err is a failure.
void cantFail(Error Err, const char *Msg = nullptr);

/// The value of a ValueOrError that cannot fail; fatal error otherwise.
template <typename T> class ValueOrError;
template <typename T>
T cantFail(ValueOrError<T> ValOrErr, const char *Msg = nullptr);

/// handleErrors whose handlers must cover every payload; a payload left
/// over is a fatal error.
template <typename... HandlerTs>
void handleAllErrors(Error E, HandlerTs &&... Handlers) {
  cantFail(handleErrors(std::move(E), std::forward<HandlerTs>(Handlers)...));
}

/// The messages of all payloads joined by "\n"; "" for success. Consumes E.
std::string toString(Error E);

/// Discards E, success or failure.
inline void consumeError(Error Err) {
  handleAllErrors(std::move(Err), [](const ErrorInfoBase &) {});
}

/// A T or an error payload, followed by a flag byte (bit 0: error).
template <class T>
class OVRA_NODISCARD ValueOrError
    : public detail::ValueOrErrorStorage<T, std::unique_ptr<ErrorInfoBase>> {
  template <class OtherT> friend class ValueOrError;
  using Base = detail::ValueOrErrorStorage<T, std::unique_ptr<ErrorInfoBase>>;
  using Base::getErrorStorage;
  using Base::getStorage;
  using Base::HasError;
  using typename Base::error_type;

public:
  using typename Base::storage_type;
  using value_type = T;

  /// From a failure. REQUIRES: Err is not success.
  ValueOrError(Error Err) : Base(true) {
    assert(Err && "Cannot create ValueOrError<T> from Error success value.");
    new (getErrorStorage()) error_type(Err.takePayload());
  }

  ValueOrError(ErrorSuccess) = delete;

  template <typename OtherT>
  ValueOrError(
      OtherT &&Val,
      typename std::enable_if<std::is_convertible<OtherT, T>::value>::type * =
          nullptr)
      : Base(false) {
    new (getStorage()) storage_type(std::forward<OtherT>(Val));
  }

  ValueOrError(ValueOrError &&Other) { this->moveConstruct(std::move(Other)); }

  template <class OtherT>
  ValueOrError(
      ValueOrError<OtherT> &&Other,
      typename std::enable_if<std::is_convertible<OtherT, T>::value>::type * =
          nullptr) {
    this->moveConstruct(std::move(Other));
  }

  ValueOrError &operator=(ValueOrError &&Other) {
    if (this != &Other) {
      this->destroy();
      this->moveConstruct(std::move(Other));
    }
    return *this;
  }

  ~ValueOrError() { this->destroy(); }

  /// True when an error is held and its payload is an ErrT.
  template <typename ErrT> bool errorIsA() const {
    return HasError && (*getErrorStorage())->template isA<ErrT>();
  }

  /// Moves the error out (success when a value is held). The object then
  /// holds no payload; only destruction or assignment may follow for an
  /// error state.
  Error takeError() {
    return HasError ? Error(std::move(*getErrorStorage())) : Error::success();
  }
};

template <typename T> T cantFail(ValueOrError<T> ValOrErr, const char *Msg) {
  if (ValOrErr)
    return std::move(*ValOrErr);
  cantFail(ValOrErr.takeError(), Msg);
  ovra_unreachable("cantFail returned after a failure");
}

template <typename T>
T &cantFail(ValueOrError<T &> ValOrErr, const char *Msg = nullptr) {
  if (ValOrErr)
    return *ValOrErr;
  cantFail(ValOrErr.takeError(), Msg);
  ovra_unreachable("cantFail returned after a failure");
}

/// Converts between the two value-or-failure forms.
template <typename T> ValueOrError<T> errorOrToValueOrError(ErrorOr<T> &&EO) {
  if (auto EC = EO.getError())
    return errorCodeToError(EC);
  return std::move(*EO);
}

template <typename T> ErrorOr<T> valueOrErrorToErrorOr(ValueOrError<T> &&E) {
  if (auto Err = E.takeError())
    return errorToErrorCode(std::move(Err));
  return std::move(*E);
}

namespace sys {
/// Text of a system error number: "" for 0, else the C library's message.
std::string StrError(int errnum);
} // namespace sys

} // namespace ovra

#endif // OVRA_FOUNDATION_ERROR_H
