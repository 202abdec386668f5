//===- ErrorTest.cpp - Error values, lists, handlers, results, statics ----===//

#include "Foundation/Error.h"

#include "Foundation/ErrorOr.h"
#include "Foundation/ManagedStatic.h"
#include "Foundation/Mutex.h"
#include "Foundation/Twine.h"
#include "Foundation/raw_ostream.h"

#include "gtest/gtest.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

using namespace ovra;

namespace {

// A payload that records its destruction, to check that every payload is
// freed exactly once whichever way an error ends.
class CountedError : public ErrorInfo<CountedError> {
public:
  // Each payload class defines its own static ID, since a member shared through a common base
  // could not tell two classes apart.
  static char ID;
  // Construction from a string adds one and every destruction takes one away. The balance holds as
  // long as payloads are passed on by pointer: a copy of the object would be subtracted without
  // having been added.
  static int Live;
  std::string Text;

  explicit CountedError(std::string T) : Text(std::move(T)) { ++Live; }
  ~CountedError() override { --Live; }
  void log(raw_ostream &OS) const override { OS << Text; }
  std::error_code convertToErrorCode() const override {
    return inconvertibleErrorCode();
  }
};
char CountedError::ID = 0;
int CountedError::Live = 0;

// A second payload class, to check handler selection by class.
class OtherError : public ErrorInfo<OtherError> {
public:
  static char ID;
  void log(raw_ostream &OS) const override { OS << "other"; }
  std::error_code convertToErrorCode() const override {
    return std::make_error_code(std::errc::invalid_argument);
  }
};
char OtherError::ID = 0;

Error counted(const char *T) { return make_error<CountedError>(T); }
// The payload made here is not counted in CountedError::Live, so it suits checks that look only at
// text.
Error str(const char *T) {
  return make_error<StringError>(T, inconvertibleErrorCode());
}

// Flattens an error into its messages. The handler takes the base class, so it accepts every
// payload whatever its class, and it runs once per payload in list order. Success gives an empty
// vector. E is taken by value, so the caller's error is used up.
std::vector<std::string> texts(Error E) {
  std::vector<std::string> Out;
  handleAllErrors(std::move(E), [&](const ErrorInfoBase &EI) {
    Out.push_back(EI.message());
  });
  return Out;
}

// Live is shared by the whole program, so it is reset before each test; a leak in one test then
// cannot make the next one fail.
class ErrorPayloads : public ::testing::Test {
protected:
  void SetUp() override { CountedError::Live = 0; }
  // Runs after the test body has returned and its locals are gone, so an error that went out of
  // scope without freeing its payload is caught even where the test has no check of its own.
  void TearDown() override { EXPECT_EQ(0, CountedError::Live); }
};

TEST_F(ErrorPayloads, ToStringAndMessages) {
  EXPECT_EQ("", toString(Error::success()));
  EXPECT_EQ("one", toString(str("one")));
  EXPECT_EQ("a\nb", toString(joinErrors(str("a"), str("b"))));
  // The inner join already gives a list, to which "c" is added. The output has two newlines for
  // three elements: they separate and do not terminate.
  EXPECT_EQ("a\nb\nc",
            toString(joinErrors(joinErrors(str("a"), counted("b")), str("c"))));

  // The Twine pieces are temporaries that end with this statement, while the message is read in
  // later ones, so the payload has to hold its own text.
  Error M = make_error<StringError>(Twine("value ") + Twine(42),
                                    std::make_error_code(std::errc::io_error));
  // getPayload only looks at the payload and M stays the owner, so M can still be moved into
  // toString at the end.
  EXPECT_EQ("value 42", M.getPayload()->message());
  EXPECT_EQ(std::errc::io_error, M.getPayload()->convertToErrorCode());
  EXPECT_EQ("value 42", toString(std::move(M)));
}

TEST_F(ErrorPayloads, ListMessageAndCode) {
  // The list's own message has a header and a newline after each element,
  // unlike toString, which joins the elements' messages.
  Error L = joinErrors(str("first"), counted("second"));
  // This has to stop the test on failure, because the static_cast to ErrorList further down is
  // valid only for a list.
  ASSERT_TRUE(L.isA<ErrorList>());
  const ErrorInfoBase *P = L.getPayload();
  EXPECT_EQ("Multiple errors:\nfirst\nsecond\n", P->message());
  std::error_code EC = P->convertToErrorCode();
  // Code 1 stands for a list, as opposed to the 2 of inconvertibleErrorCode; both get their text
  // from the category's message function.
  EXPECT_EQ(1, EC.value());
  EXPECT_EQ("Multiple errors", EC.message());
  EXPECT_EQ(2u, static_cast<const ErrorList *>(P)->payloads().size());
  // P points into the payload that L owns, so L may be consumed only after the last use of P.
  consumeError(std::move(L));
}

TEST_F(ErrorPayloads, JoinKeepsOrderInAllFourCases) {
  // With no payload on either side the result must test as success and not be a list of nothing.
  EXPECT_FALSE(
      static_cast<bool>(joinErrors(Error::success(), Error::success())));
  // texts flattens its argument, so these checks cover which payloads survive and in what order,
  // but not whether a lone payload was wrapped in a list.
  EXPECT_EQ((std::vector<std::string>{"a"}),
            texts(joinErrors(Error::success(), counted("a"))));
  EXPECT_EQ((std::vector<std::string>{"a"}),
            texts(joinErrors(counted("a"), Error::success())));
  // list + list
  EXPECT_EQ((std::vector<std::string>{"a", "b", "c", "d"}),
            texts(joinErrors(joinErrors(counted("a"), counted("b")),
                             joinErrors(counted("c"), counted("d")))));
  // single + list: the single one comes first
  EXPECT_EQ(
      (std::vector<std::string>{"s", "c", "d"}),
      texts(joinErrors(counted("s"), joinErrors(counted("c"), counted("d")))));
  // list + single
  EXPECT_EQ(
      (std::vector<std::string>{"a", "b", "s"}),
      texts(joinErrors(joinErrors(counted("a"), counted("b")), counted("s"))));
}

TEST_F(ErrorPayloads, EveryWayOfEndingFreesEachPayloadOnce) {
  { Error E = counted("dropped"); }
  // The block above has closed, so the destructor of E has run; a payload it had kept would still
  // be counted.
  EXPECT_EQ(0, CountedError::Live);

  // The second operand is itself a list, so three payloads have to be released through one call.
  consumeError(
      joinErrors(counted("a"), joinErrors(counted("b"), counted("c"))));
  EXPECT_EQ(0, CountedError::Live);

  Error Moved = counted("m");
  Error Target = std::move(Moved);
  EXPECT_FALSE(static_cast<bool>(Moved)) << "a moved-from error is success";
  EXPECT_TRUE(static_cast<bool>(Target));
  Target = counted("replaced"); // assignment frees the old payload
  // Live goes 1, 2, 1: "m" is still held while the right-hand side builds "replaced", and the
  // assignment then lets "m" go.
  EXPECT_EQ(1, CountedError::Live);
  consumeError(std::move(Target));
  EXPECT_EQ(0, CountedError::Live);

  (void)toString(joinErrors(counted("x"), counted("y")));
  EXPECT_EQ(0, CountedError::Live);
}

TEST_F(ErrorPayloads, HandlersAreChosenByPayloadClass) {
  int Counted = 0, Other = 0;
  // The joined list is a, other, b. The handler matches the first and the last, and the one left
  // over comes back as a plain OtherError rather than as a list with one element.
  Error Rest = handleErrors(
      joinErrors(joinErrors(counted("a"), make_error<OtherError>()),
                 counted("b")),
      [&](const CountedError &) { ++Counted; });
  EXPECT_EQ(2, Counted);
  ASSERT_TRUE(static_cast<bool>(Rest));
  EXPECT_TRUE(Rest.isA<OtherError>()) << "unhandled payloads come back";
  EXPECT_FALSE(Rest.isA<CountedError>());
  // isA also accepts a base class of the payload, so asking for ErrorInfoBase holds for an
  // OtherError too.
  EXPECT_TRUE(Rest.isA<ErrorInfoBase>());

  // The first handler does not match the remaining payload, so Counted stays at 2 and the second
  // one runs. A handler may take its payload by const or non-const reference.
  handleAllErrors(std::move(Rest), [&](const CountedError &) { ++Counted; },
                  [&](OtherError &) { ++Other; });
  EXPECT_EQ(2, Counted);
  EXPECT_EQ(1, Other);

  // A handler returning an Error replaces the payload it handled.
  Error Replaced = handleErrors(counted("old"), [](const CountedError &E) {
    // The old text is read inside the handler, while the payload it belongs to is still alive.
    return make_error<StringError>("new:" + StringRef(E.Text),
                                   inconvertibleErrorCode());
  });
  EXPECT_EQ("new:old", toString(std::move(Replaced)));

  // A handler taking ownership of the payload.
  Error E = counted("owned");
  // The payload dies with P at the end of the lambda. The fixture's final count shows that
  // handleAllErrors does not free it a second time.
  handleAllErrors(std::move(E), [](std::unique_ptr<CountedError> P) {
    EXPECT_EQ("owned", P->Text);
  });
}

TEST(ErrorCategory, NameMessagesAndCodes) {
  std::error_code Inconv = inconvertibleErrorCode();
  EXPECT_EQ(2, Inconv.value());
  EXPECT_STREQ("Error", Inconv.category().name());
  const std::string InconvText =
      "Inconvertible error value. An error has occurred that could not be "
      "converted to a known std::error_code. Please file a bug.";
  EXPECT_EQ("Multiple errors", Inconv.category().message(1));
  // Of the values tried, only 1 has a text of its own; the others, 0 and -1 among them, fall back
  // to the inconvertible text.
  for (int V : {0, 2, 3, -1})
    EXPECT_EQ(InconvText, Inconv.category().message(V)) << V;
  // std::error_code compares categories by address, so a second instance would make codes with the
  // same value unequal.
  EXPECT_EQ(&Inconv.category(), &inconvertibleErrorCode().category())
      << "one category instance";
}

TEST(ErrorCodes, ConversionBothWays) {
  // A default std::error_code has the value 0, which means no error, and so it must become
  // success.
  EXPECT_FALSE(static_cast<bool>(errorCodeToError(std::error_code())));
  std::error_code ENoEnt =
      std::make_error_code(std::errc::no_such_file_or_directory);
  Error E = errorCodeToError(ENoEnt);
  ASSERT_TRUE(static_cast<bool>(E));
  EXPECT_TRUE(E.isA<ECError>());
  // The conversion takes E over, which is why its class is checked first.
  EXPECT_EQ(ENoEnt, errorToErrorCode(std::move(E)));
  EXPECT_EQ(std::error_code(), errorToErrorCode(Error::success()));
  EXPECT_EQ(ENoEnt.message(), toString(errorCodeToError(ENoEnt)));

  std::error_code Code = std::make_error_code(std::errc::invalid_argument);
  // A StringError gives back the code it was built with, so the round trip keeps the code and
  // drops the text.
  EXPECT_EQ(Code, errorToErrorCode(make_error<StringError>("bad", Code)));
}

TEST(ErrorValueOrError, ValueErrorAndConversions) {
  // A move-only value type shows that the result never needs to copy its value. In **V the first
  // star reaches the pointer and the second the int.
  ValueOrError<std::unique_ptr<int>> V(std::make_unique<int>(5));
  ASSERT_TRUE(static_cast<bool>(V));
  EXPECT_EQ(5, **V);
  EXPECT_FALSE(static_cast<bool>(V.takeError()));

  // This test does not use the ErrorPayloads fixture, so it has to reset the counter itself.
  CountedError::Live = 0;
  {
    ValueOrError<std::string> Bad(counted("no value"));
    EXPECT_FALSE(static_cast<bool>(Bad));
    // errorIsA looks at the error without taking it, so Bad can still be moved from afterwards.
    EXPECT_TRUE(Bad.errorIsA<CountedError>());
    EXPECT_FALSE(Bad.errorIsA<OtherError>());
    ValueOrError<std::string> Moved(std::move(Bad));
    EXPECT_EQ("no value", toString(Moved.takeError()));
  }
  { ValueOrError<int> Dropped(counted("destroyed with the result")); }
  EXPECT_EQ(0, CountedError::Live);

  int Target = 3;
  // For a reference type the result refers to Target itself, so the write through *Ref is seen
  // there.
  ValueOrError<int &> Ref(Target);
  ASSERT_TRUE(static_cast<bool>(Ref));
  *Ref = 9;
  EXPECT_EQ(9, Target);

  ValueOrError<std::string> S = std::string("text");
  EXPECT_EQ(4u, S->size());
  EXPECT_EQ("text", cantFail(std::move(S)));

  // The error made from a code goes back to that same code on its way into an ErrorOr; the next
  // lines take a value the other way.
  ErrorOr<int> FromErr = valueOrErrorToErrorOr(ValueOrError<int>(
      errorCodeToError(std::make_error_code(std::errc::permission_denied))));
  EXPECT_EQ(std::errc::permission_denied, FromErr.getError());
  ValueOrError<int> Back = errorOrToValueOrError(ErrorOr<int>(7));
  ASSERT_TRUE(static_cast<bool>(Back));
  EXPECT_EQ(7, *Back);
}

TEST(ErrorErrorOr, ValueOrCode) {
  ErrorOr<std::string> V(std::string("abc"));
  ASSERT_TRUE(static_cast<bool>(V));
  EXPECT_EQ("abc", *V);
  EXPECT_EQ(3u, V->size());
  EXPECT_FALSE(V.getError());

  ErrorOr<std::string> E(std::errc::no_such_file_or_directory);
  EXPECT_FALSE(static_cast<bool>(E));
  EXPECT_EQ(ENOENT, E.getError().value());
  EXPECT_TRUE(E == std::errc::no_such_file_or_directory);

  ErrorOr<std::string> Copy = V;
  EXPECT_EQ("abc", *Copy);
  // Copy holds a string at this point, so the assignment has to end that value and switch to the
  // error state.
  Copy = E;
  EXPECT_FALSE(static_cast<bool>(Copy));
  ErrorOr<std::unique_ptr<int>> Owned(std::make_unique<int>(4));
  ErrorOr<std::unique_ptr<int>> MovedTo(std::move(Owned));
  EXPECT_EQ(4, **MovedTo);

  int X = 1;
  ErrorOr<int &> R(X);
  *R = 2;
  EXPECT_EQ(2, X);
}

TEST(ErrorStrError, ZeroIsEmptyOtherwiseTheLibraryText) {
  EXPECT_EQ("", sys::StrError(0));
  char Buf[256];
  // The char * result is that of the GNU strerror_r, which may return a fixed string and leave Buf
  // untouched, so the returned pointer is compared and not the buffer.
  const char *Want = strerror_r(ENOENT, Buf, sizeof(Buf));
  EXPECT_EQ(std::string(Want), sys::StrError(ENOENT));
  EXPECT_FALSE(sys::StrError(123456).empty()); // "Unknown error 123456"
}

// Managed statics.
struct Built {
  static int Count;
  int Value = 7;
  Built() { ++Count; }
};
// Initialised with a constant before any constructor runs, so the increment caused by Early during
// start-up is not overwritten.
int Built::Count = 0;
ManagedStatic<Built> LazyBuilt;

struct Inner {
  int V = 11;
};
ManagedStatic<Inner> InnerStatic;
struct Outer {
  int V;
  // With Inner's 11 the result is 12. A construction lock that the same thread could not take
  // again would hang here.
  Outer() : V(InnerStatic->V + 1) {} // builds another static while locked
};
ManagedStatic<Outer> OuterStatic;

// Constant initialisation is what makes use from other static initialisers
// safe: this only compiles when the constructor is constexpr and the
// destructor trivial.
constexpr ManagedStatic<Built> ConstantInitialised;
// With no destructor to run at exit, the order in which static objects are torn down does not
// affect it.
static_assert(std::is_trivially_destructible<ManagedStatic<Built>>::value,
              "a managed static must need no destructor");

// Used from a static initialiser: the base must already be zero then.
struct EarlyUser {
  int Seen;
  EarlyUser() : Seen(LazyBuilt->Value) {}
};
// Its constructor runs during dynamic initialisation, which makes it the first user of LazyBuilt.
EarlyUser Early;

TEST(ErrorManagedStatic, BuiltOnceOnFirstUseAndNested) {
  EXPECT_EQ(7, Early.Seen);
  EXPECT_TRUE(LazyBuilt.isConstructed());
  Built *First = &*LazyBuilt;
  EXPECT_EQ(First, &*LazyBuilt);
  // Early's use and the uses above share one object. ConstantInitialised has the same type but is
  // never dereferenced, so it adds nothing.
  EXPECT_EQ(1, Built::Count);

  // Holds only while nothing has used OuterStatic earlier in the process.
  EXPECT_FALSE(OuterStatic.isConstructed());
  EXPECT_EQ(12, OuterStatic->V);
  EXPECT_TRUE(InnerStatic.isConstructed());

  // Racing first uses still build one object.
  static ManagedStatic<Built> Raced;
  // LazyBuilt has already raised the count to 1, so it is cleared for Raced to be counted alone.
  Built::Count = 0;
  std::vector<std::thread> Threads;
  // Sized before the threads start: each one writes only its own element, so the vector needs no
  // lock as long as it does not grow.
  std::vector<Built *> Seen(8);
  for (int I = 0; I < 8; ++I)
    Threads.emplace_back([&, I] { Seen[I] = &*Raced; });
  // All threads must be joined before Count and Seen are read.
  for (auto &T : Threads)
    T.join();
  EXPECT_EQ(1, Built::Count);
  for (Built *P : Seen)
    EXPECT_EQ(Seen[0], P);
}

TEST(ErrorMutex, RecursiveAndPlainForms) {
  sys::SmartMutex M;
  EXPECT_TRUE(M.lock());
  EXPECT_TRUE(M.lock()) << "recursive: the owner may lock again";
  EXPECT_TRUE(M.unlock());
  // Two locks need two unlocks before the mutex is free again.
  EXPECT_TRUE(M.unlock());

  sys::PlainMutex P;
  EXPECT_TRUE(P.lock());
  EXPECT_FALSE(P.try_lock()) << "a plain mutex is not re-entered";
  EXPECT_TRUE(P.unlock());
  EXPECT_TRUE(P.try_lock());
  EXPECT_TRUE(P.unlock());

  // Held by this thread, the mutex is not available to another one.
  ASSERT_TRUE(M.lock());
  // Starts as true, so the check below fails unless the thread really stored a refusal.
  bool OtherGotIt = true;
  // A second thread is needed, since the recursive mutex would let its owner in again.
  std::thread T([&] {
    OtherGotIt = M.try_lock();
    if (OtherGotIt)
      M.unlock();
  });
  T.join();
  EXPECT_FALSE(OtherGotIt);
  M.unlock();

  once_flag Flag;
  int Calls = 0;
  // The same flag is passed each time, so only the first of the three calls runs the lambda.
  for (int I = 0; I < 3; ++I)
    call_once(Flag, [&] { ++Calls; });
  EXPECT_EQ(1, Calls);
  EXPECT_TRUE(ovra_is_multithreaded());
}

} // namespace
