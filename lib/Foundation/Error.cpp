//===- Error.cpp - Error payloads, joining and the error category ---------===//

#include "Foundation/Error.h"

#include "Foundation/ManagedStatic.h"
#include "Foundation/Twine.h"
#include "Foundation/raw_ostream.h"

#include <cstring>
#include <string.h>

using namespace ovra;

namespace {

// Values start at 1 because a std::error_code of value 0 tests as success.
enum class ErrorErrorCode : int { MultipleErrors = 1, InconvertibleError = 2 };

class ErrorErrorCategory : public std::error_category {
public:
  const char *name() const noexcept override { return "Error"; }

  std::string message(int condition) const override {
    // Any condition other than 1 gets the inconvertible text, including numbers that the enum does
    // not define.
    if (condition == static_cast<int>(ErrorErrorCode::MultipleErrors))
      return "Multiple errors";
    return "Inconvertible error value. An error has occurred that could not "
           "be converted to a known std::error_code. Please file a bug.";
  }
};

// Error codes compare their category by address, so both functions that build codes here must
// share this one object.
ManagedStatic<ErrorErrorCategory> ErrorErrorCat;

} // namespace

// Only the addresses of these bytes matter to isA; each payload class needs its own, or two
// classes would pass for each other.
char ErrorInfoBase::ID = 0;
char ErrorList::ID = 0;
char StringError::ID = 0;
char ECError::ID = 0;

void ErrorInfoBase::anchor() {}

std::string ErrorInfoBase::message() const {
  std::string Msg;
  raw_string_ostream OS(Msg);
  // Virtual call: the text comes from the derived payload's log.
  log(OS);
  return OS.str();
}

void ErrorList::log(raw_ostream &OS) const {
  OS << "Multiple errors:\n";
  for (const auto &ErrPayload : Payloads) {
    ErrPayload->log(OS);
    OS << "\n";
  }
}

std::error_code ErrorList::convertToErrorCode() const {
  return std::error_code(static_cast<int>(ErrorErrorCode::MultipleErrors),
                         *ErrorErrorCat);
}

// Keeps lists flat and in order, since handleErrors unpacks one level only. Joining {A, B} with
// {C, D} gives {A, B, C, D}, and joining A with {B, C} gives {A, B, C}. Success on either side
// returns the other error untouched.
Error ErrorList::join(Error E1, Error E2) {
  if (!E1)
    return E2;
  if (!E2)
    return E1;
  if (E1.isA<ErrorList>()) {
    auto &E1List = static_cast<ErrorList &>(*E1.Payload);
    if (E2.isA<ErrorList>()) {
      // E2Payload keeps the emptied list alive until its elements have moved over, then frees it.
      std::unique_ptr<ErrorInfoBase> E2Payload = E2.takePayload();
      auto &E2List = static_cast<ErrorList &>(*E2Payload);
      for (auto &Payload : E2List.Payloads)
        E1List.Payloads.push_back(std::move(Payload));
    } else {
      E1List.Payloads.push_back(E2.takePayload());
    }
    return E1;
  }
  if (E2.isA<ErrorList>()) {
    auto &E2List = static_cast<ErrorList &>(*E2.Payload);
    // Inserted at the front because E1 came first.
    E2List.Payloads.insert(E2List.Payloads.begin(), E1.takePayload());
    return E2;
  }
  return Error(std::unique_ptr<ErrorList>(
      new ErrorList(E1.takePayload(), E2.takePayload())));
}

std::error_code ovra::inconvertibleErrorCode() {
  return std::error_code(static_cast<int>(ErrorErrorCode::InconvertibleError),
                         *ErrorErrorCat);
}

StringError::StringError(const Twine &S, std::error_code EC)
    : Msg(S.str()), EC(EC) {}

void StringError::log(raw_ostream &OS) const { OS << Msg; }

std::error_code StringError::convertToErrorCode() const { return EC; }

Error ovra::createStringError(std::error_code EC, const Twine &Msg) {
  return make_error<StringError>(Msg, EC);
}

void ECError::log(raw_ostream &OS) const { OS << EC.message(); }

Error ovra::errorCodeToError(std::error_code EC) {
  if (!EC)
    return Error::success();
  return Error(std::make_unique<ECError>(EC));
}

// The handler takes the base class, so it accepts every payload. Each call overwrites EC, which
// keeps its success value if Err held no error.
std::error_code ovra::errorToErrorCode(Error Err) {
  std::error_code EC;
  handleAllErrors(std::move(Err), [&](const ErrorInfoBase &EI) {
    EC = EI.convertToErrorCode();
  });
  return EC;
}

// A list is unpacked before the handler runs, so its "Multiple errors" heading does not appear:
// payloads "a" and "b" give "a\nb", with no trailing newline.
std::string ovra::toString(Error E) {
  std::vector<std::string> Errors;
  handleAllErrors(std::move(E), [&Errors](const ErrorInfoBase &EI) {
    Errors.push_back(EI.message());
  });
  std::string Result;
  for (size_t I = 0; I != Errors.size(); ++I) {
    if (I)
      Result += '\n';
    Result += Errors[I];
  }
  return Result;
}

// For Msg "x" and payloads "a" and "b" the fatal text is "x\na\nb". toString itself ends in a
// cantFail call, but with success, which returns at once.
void ovra::cantFail(Error Err, const char *Msg) {
  if (!Err)
    return;
  std::string Text =
      Msg ? Msg : "Failure value returned from cantFail wrapped call";
  Text += "\n";
  Text += toString(std::move(Err));
  report_fatal_error(Text);
}

std::string ovra::sys::StrError(int errnum) {
  if (errnum == 0)
    return std::string();
  // The GNU form returns a pointer that may or may not be into the buffer.
  char buffer[2000];
  // Keeps the fallback below a valid empty string if nothing is written to the buffer.
  buffer[0] = '\0';
  const char *Str = strerror_r(errnum, buffer, 1999);
  // Copies the text out before the local buffer goes away.
  return std::string(Str ? Str : buffer);
}
