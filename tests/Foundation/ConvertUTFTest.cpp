/*
 * Checks the conversions between UTF-8, UTF-16 and UTF-32, the UTF-8 validator and the helpers
 * built around them. The converters advance a source and a target cursor through pointers, so most
 * tests compare three things together: the status, how far the source cursor got and what was
 * written. Small tables and tight buffers cover errors and lack of room, while exhaustive loops
 * compare the validator with a separate reference and send every scalar value through a chain of
 * conversions. The tests share helper functions but no state, so they can run in any order.
 */
#include "Foundation/ConvertUTF.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace ovra;

namespace {

// Goes through the string's own length, so embedded zero bytes are kept, and the vector ends
// exactly where the text does.
std::vector<UTF8> bytes(const std::string &S) {
  return std::vector<UTF8>(S.begin(), S.end());
}

// Consumed is the distance the source cursor moved, in bytes. After a stop it is the offset of the
// first byte of the sequence that was not converted.
struct UTF8to32Result {
  ConversionStatus Status;
  size_t Consumed;
  std::vector<UTF32> Out;
};

// Converts In with space for Room code points and cuts the output down to what was written.
// Status, Consumed and Out have to be read together, because output produced before an error is
// kept.
UTF8to32Result toUTF32(const std::string &In, ConversionFlags Flags,
                       size_t Room = 64) {
  std::vector<UTF8> Src = bytes(In);
  // Exactly Room units, so the sanitizer sees any write past the end.
  std::vector<UTF32> Dst(Room);
  const UTF8 *S = Src.data();
  UTF32 *T = Dst.data();
  ConversionStatus St =
      ConvertUTF8toUTF32(&S, S + Src.size(), &T, Dst.data() + Room, Flags);
  Dst.resize(T - Dst.data());
  return {St, static_cast<size_t>(S - Src.data()), Dst};
}

TEST(ConvertUTFTest, UTF8ToUTF32StrictAndLenient) {
  const UTF32 R = UNI_REPLACEMENT_CHAR;
  // Strict rows stop in front of the bad sequence and keep what came before it. Lenient rows run
  // to the end of the input but still report sourceIllegal, so there the status means that an
  // error was seen, not that conversion stopped. Each maximal subpart of an ill-formed sequence
  // gives one replacement: F0 9F 41 gives one for F0 9F and then 0x41, whereas C0 80 gives two
  // because C0 can start nothing.
  struct Case {
    const char *Name;
    std::string In;
    ConversionFlags Flags;
    ConversionStatus Status;
    size_t Consumed;
    std::vector<UTF32> Out;
  } Cases[] = {
      {"all lengths",
       "A\xC3\xA9\xE4\xB8\x80\xF0\x9F\x98\x80",
       strictConversion,
       conversionOK,
       10,
       {0x41, 0xE9, 0x4E00, 0x1F600}},
      {"boundaries",
       "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"
       "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
       strictConversion,
       conversionOK,
       19,
       {0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0x10000, 0x10FFFF}},
      // An encoded surrogate: strict stops at its first byte.
      {"surrogate strict",
       "\xED\xA0\x80",
       strictConversion,
       sourceIllegal,
       0,
       {}},
      // ED A0 is not a prefix of any well-formed sequence: three subparts.
      {"surrogate lenient",
       "\xED\xA0\x80",
       lenientConversion,
       sourceIllegal,
       3,
       {R, R, R}},
      {"overlong strict",
       "a\xC0\x80",
       strictConversion,
       sourceIllegal,
       1,
       {0x61}},
      {"overlong lenient",
       "\xC0\x80z",
       lenientConversion,
       sourceIllegal,
       3,
       {R, R, 0x7A}},
      {"overlong 3-byte",
       "\xE0\x80\x80",
       lenientConversion,
       sourceIllegal,
       3,
       {R, R, R}},
      {"above max",
       "\xF4\x90\x80\x80",
       lenientConversion,
       sourceIllegal,
       4,
       {R, R, R, R}},
      {"5-byte form",
       "\xF8\x88\x80\x80\x80",
       lenientConversion,
       sourceIllegal,
       5,
       {R, R, R, R, R}},
      {"truncated strict",
       "A\xE2\x82",
       strictConversion,
       sourceExhausted,
       1,
       {0x41}},
      // A truncated prefix of a valid sequence is one maximal subpart.
      {"truncated lenient",
       "A\xE2\x82",
       lenientConversion,
       sourceIllegal,
       3,
       {0x41, R}},
      {"truncated 4-byte",
       "\xF0\x9F\x98",
       lenientConversion,
       sourceIllegal,
       3,
       {R}},
      {"bad third byte",
       "\xF0\x9F\x41",
       lenientConversion,
       sourceIllegal,
       3,
       {R, 0x41}},
      {"lone continuation",
       "\x80x",
       lenientConversion,
       sourceIllegal,
       2,
       {R, 0x78}},
      {"error then good",
       "\xFF\xC3\xA9",
       lenientConversion,
       sourceIllegal,
       3,
       {R, 0xE9}},
  };
  for (const Case &C : Cases) {
    UTF8to32Result Got = toUTF32(C.In, C.Flags);
    EXPECT_EQ(C.Status, Got.Status) << C.Name;
    EXPECT_EQ(C.Consumed, Got.Consumed) << C.Name;
    EXPECT_EQ(C.Out, Got.Out) << C.Name;
  }
}

TEST(ConvertUTFTest, UTF8ToUTF32TargetExhausted) {
  // Room for one unit: the second character does not fit.
  UTF8to32Result Got = toUTF32("ab", strictConversion, 1);
  EXPECT_EQ(targetExhausted, Got.Status);
  EXPECT_EQ(1u, Got.Consumed);
  EXPECT_EQ(std::vector<UTF32>{0x61}, Got.Out);

  // A replacement for an ill-formed sequence needs room as well.
  Got = toUTF32("a\xC0", lenientConversion, 1);
  EXPECT_EQ(targetExhausted, Got.Status);
  // The letter took the only unit, so the cursor stays on C0; a caller can go on from there with a
  // new buffer without losing the error.
  EXPECT_EQ(1u, Got.Consumed);
  // The replacement for a sequence cut short by the end of the text: it used
  // to be written without a room check, one unit past the target.
  Got = toUTF32("a\xE2\x82", lenientConversion, 1);
  EXPECT_EQ(targetExhausted, Got.Status);
  EXPECT_EQ(1u, Got.Consumed);
  EXPECT_EQ(std::vector<UTF32>{0x61}, Got.Out);
  // With no room at all not even the first replacement is written, and lack of room is reported
  // instead of the ill-formed input.
  Got = toUTF32("\xF0\x9F", lenientConversion, 0);
  EXPECT_EQ(targetExhausted, Got.Status);
  EXPECT_EQ(0u, Got.Consumed);
}

TEST(ConvertUTFTest, UTF8ToUTF16) {
  // Runs in lenient mode throughout and hands status and cursor offset back through references.
  // Each call overwrites both, so they have to be checked before the next one.
  auto Run = [](const std::string &In, size_t Room, ConversionStatus &St,
                size_t &Consumed) {
    std::vector<UTF8> Src = bytes(In);
    std::vector<UTF16> Dst(Room);
    const UTF8 *S = Src.data();
    UTF16 *T = Dst.data();
    St = ConvertUTF8toUTF16(&S, S + Src.size(), &T, Dst.data() + Room,
                            lenientConversion);
    Consumed = S - Src.data();
    Dst.resize(T - Dst.data());
    return Dst;
  };
  ConversionStatus St;
  size_t Consumed;
  // F0 9F 98 80 is U+1F600. Less 0x10000 that leaves 0xF600, whose upper ten bits 0x3D give D83D
  // and whose lower ten bits 0x200 give DE00. U+FFFF is a noncharacter but still a scalar value,
  // so it passes. The source bytes are 1 + 4 + 3 = 8.
  EXPECT_EQ((std::vector<UTF16>{0x41, 0xD83D, 0xDE00, 0xFFFF}),
            Run("A\xF0\x9F\x98\x80\xEF\xBF\xBF", 8, St, Consumed));
  EXPECT_EQ(conversionOK, St);
  EXPECT_EQ(8u, Consumed);

  // No room for the low half: nothing of the pair is written and the source
  // cursor stays on the sequence.
  EXPECT_EQ(std::vector<UTF16>{0x41},
            Run("A\xF0\x9F\x98\x80", 2, St, Consumed));
  EXPECT_EQ(targetExhausted, St);
  EXPECT_EQ(1u, Consumed);
  EXPECT_TRUE(Run("\xC3\xA9", 0, St, Consumed).empty());
  EXPECT_EQ(targetExhausted, St);
  EXPECT_EQ(0u, Consumed);

  // Ill-formed and truncated input stop even in lenient mode.
  EXPECT_EQ(std::vector<UTF16>{0x41}, Run("A\xED\xA0\x80", 8, St, Consumed));
  EXPECT_EQ(sourceIllegal, St);
  EXPECT_EQ(1u, Consumed);
  // The sequence is only cut short, not wrong, so the status tells the caller that more input
  // could complete it.
  Run("A\xE4\xB8", 8, St, Consumed);
  EXPECT_EQ(sourceExhausted, St);
  EXPECT_EQ(1u, Consumed);
}

TEST(ConvertUTFTest, UTF16ToUTF8) {
  // Consumed counts 16-bit units here. A high surrogate at the end is sourceExhausted in both
  // modes, because its low half may still follow. Any other unpaired surrogate stops strict
  // conversion, while lenient conversion encodes it like an ordinary three-byte value, D800 as ED
  // A0 80, and reports success. Lenient output can therefore be ill-formed UTF-8.
  struct Case {
    const char *Name;
    std::vector<UTF16> In;
    ConversionFlags Flags;
    ConversionStatus Status;
    size_t Consumed;
    std::string Out;
  } Cases[] = {
      {"mixed",
       {0x41, 0xE9, 0x4E00, 0xD83D, 0xDE00},
       strictConversion,
       conversionOK,
       5,
       "A\xC3\xA9\xE4\xB8\x80\xF0\x9F\x98\x80"},
      {"high last strict",
       {0x41, 0xD800},
       strictConversion,
       sourceExhausted,
       1,
       "A"},
      {"high last lenient",
       {0x41, 0xD800},
       lenientConversion,
       sourceExhausted,
       1,
       "A"},
      {"high then other strict",
       {0xD800, 0x41},
       strictConversion,
       sourceIllegal,
       0,
       ""},
      {"high then other lenient",
       {0xD800, 0x41},
       lenientConversion,
       conversionOK,
       2,
       "\xED\xA0\x80"
       "A"},
      {"lone low strict",
       {0x41, 0xDC00},
       strictConversion,
       sourceIllegal,
       1,
       "A"},
      {"lone low lenient",
       {0xDC00},
       lenientConversion,
       conversionOK,
       1,
       "\xED\xB0\x80"},
  };
  for (const Case &C : Cases) {
    std::vector<UTF8> Dst(32);
    const UTF16 *S = C.In.data();
    UTF8 *T = Dst.data();
    ConversionStatus St = ConvertUTF16toUTF8(&S, S + C.In.size(), &T,
                                             Dst.data() + Dst.size(), C.Flags);
    EXPECT_EQ(C.Status, St) << C.Name;
    EXPECT_EQ(C.Consumed, static_cast<size_t>(S - C.In.data())) << C.Name;
    // Only the bytes up to the advanced target cursor count; the rest of the 32-byte buffer is
    // filler.
    EXPECT_EQ(C.Out, std::string(Dst.data(), T)) << C.Name;
  }

  // Room for three bytes: the four-byte pair does not fit and the cursor is
  // back on its first unit.
  std::vector<UTF16> In = {0x41, 0xD83D, 0xDE00};
  std::vector<UTF8> Dst(3);
  const UTF16 *S = In.data();
  UTF8 *T = Dst.data();
  EXPECT_EQ(targetExhausted,
            ConvertUTF16toUTF8(&S, S + In.size(), &T, Dst.data() + 3,
                               strictConversion));
  EXPECT_EQ(In.data() + 1, S);
  EXPECT_EQ(Dst.data() + 1, T);
}

TEST(ConvertUTFTest, UTF32ToUTF8) {
  // In is taken by value and dies with the call, so the source position leaves the lambda as an
  // offset and not as a pointer.
  auto Run = [](std::vector<UTF32> In, ConversionFlags Flags, size_t Room,
                ConversionStatus &St, size_t &Consumed) {
    std::vector<UTF8> Dst(Room);
    const UTF32 *S = In.data();
    UTF8 *T = Dst.data();
    St = ConvertUTF32toUTF8(&S, S + In.size(), &T, Dst.data() + Room, Flags);
    Consumed = S - In.data();
    return std::string(Dst.data(), T);
  };
  ConversionStatus St;
  size_t N;
  // Above U+10FFFF: U+FFFD is written, status 3, and conversion goes on.
  EXPECT_EQ("\xEF\xBF\xBD"
            "A",
            Run({0x110000, 0x41}, strictConversion, 16, St, N));
  EXPECT_EQ(sourceIllegal, St);
  EXPECT_EQ(2u, N);
  // Unlike a value above the maximum, a surrogate stops strict conversion: nothing is written for
  // it and 0x42 is never reached.
  EXPECT_EQ("A", Run({0x41, 0xDFFF, 0x42}, strictConversion, 16, St, N));
  EXPECT_EQ(sourceIllegal, St);
  EXPECT_EQ(1u, N);
  // Lenient mode accepts the same surrogate and encodes it in three bytes, with no error in the
  // status.
  EXPECT_EQ("\xED\xBF\xBF", Run({0xDFFF}, lenientConversion, 16, St, N));
  EXPECT_EQ(conversionOK, St);
  // U+0800 is the first value that needs three bytes, and after the letter only two of the three
  // are left.
  EXPECT_EQ("A", Run({0x41, 0x800}, strictConversion, 3, St, N));
  EXPECT_EQ(targetExhausted, St);
  EXPECT_EQ(1u, N);
}

// Reference for well-formedness: a sequence is well formed exactly when it is
// the shortest encoding of a scalar value.
bool referenceLegal(const UTF8 *S, size_t Len) {
  if (Len == 0 || Len > 4)
    return false;
  // Both tables are indexed by sequence length. For C3 A9 the length is 2: C3 without the mask
  // bits 1F is C0, the expected tag, and the payload is 3. The second byte adds 0x29, so the value
  // is (3 << 6) | 0x29 = 0xE9.
  static const UTF8 LeadMask[5] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  static const UTF8 LeadTag[5] = {0, 0x00, 0xC0, 0xE0, 0xF0};
  if ((S[0] & ~LeadMask[Len]) != LeadTag[Len])
    return false;
  UTF32 V = S[0] & LeadMask[Len];
  for (size_t I = 1; I < Len; ++I) {
    if ((S[I] & 0xC0) != 0x80)
      return false;
    V = (V << 6) | (S[I] & 0x3F);
  }
  // Smallest value that needs each length; anything below it is an overlong form. C0 80 decodes to
  // 0, which is less than 0x80, and is rejected. Surrogates and values above 0x10FFFF are excluded
  // separately, since their encodings have the right shape.
  static const UTF32 Min[5] = {0, 0, 0x80, 0x800, 0x10000};
  return V >= Min[Len] && V <= 0x10FFFF && !(V >= 0xD800 && V <= 0xDFFF);
}

// Splits the string by lead byte and applies referenceLegal to each piece. An empty string is
// legal.
bool referenceLegalString(const UTF8 *S, size_t Len) {
  while (Len) {
    size_t N = S[0] < 0x80 ? 1
                           : S[0] >= 0xC0 && S[0] < 0xE0
                                 ? 2
                                 : S[0] >= 0xE0 && S[0] < 0xF0
                                       ? 3
                                       : S[0] >= 0xF0 && S[0] < 0xF8 ? 4 : 0;
    // N is 0 for a stray continuation byte and for F8 and above. N > Len has to be tested before
    // referenceLegal, which reads N bytes and would run past the end of a cut-off sequence.
    if (N == 0 || N > Len || !referenceLegal(S, N))
      return false;
    S += N;
    Len -= N;
  }
  return true;
}

TEST(ConvertUTFTest, IsLegalUTF8MatchesReference) {
  // Every 1- and 2-byte string, every 3-byte string with a 3-byte lead, and
  // 4-byte strings over the lead bytes F0 to F7 with chosen tails.
  UTF8 Buf[4];
  // Compares the two answers for the first Len bytes of Buf. The false result makes the loops
  // below return, so a broken validator gives one failure and not a flood of them.
  auto Check = [&](size_t Len) {
    const UTF8 *P = Buf;
    bool Want = referenceLegalString(Buf, Len);
    bool Got = isLegalUTF8String(&P, Buf + Len);
    if (Got != Want) {
      ADD_FAILURE() << "bytes " << std::hex << int(Buf[0]) << " " << int(Buf[1])
                    << " " << int(Buf[2]) << " " << int(Buf[3]) << " length "
                    << Len;
      return false;
    }
    return true;
  };
  for (unsigned A = 0; A < 256; ++A) {
    Buf[0] = UTF8(A);
    if (!Check(1))
      return;
    // A two-byte string may also be two one-byte characters, which is why the whole-string
    // reference is used and not referenceLegal alone.
    for (unsigned B = 0; B < 256; ++B) {
      Buf[1] = UTF8(B);
      if (!Check(2))
        return;
    }
  }
  for (unsigned A = 0xE0; A < 0xF0; ++A)
    for (unsigned B = 0; B < 256; ++B)
      for (unsigned C = 0; C < 256; ++C) {
        Buf[0] = UTF8(A), Buf[1] = UTF8(B), Buf[2] = UTF8(C);
        if (!Check(3))
          return;
      }
  // The values sit on both sides of the continuation range 80 to BF: 7F and C0 lie just outside
  // it. Taking six values instead of 256 for the last two bytes keeps the run to 8 * 256 * 36 =
  // 73728 strings.
  const UTF8 Tails[] = {0x00, 0x7F, 0x80, 0xBF, 0xC0, 0xFF};
  for (unsigned A = 0xF0; A < 0xF8; ++A)
    for (unsigned B = 0; B < 256; ++B)
      for (UTF8 C : Tails)
        for (UTF8 D : Tails) {
          Buf[0] = UTF8(A), Buf[1] = UTF8(B), Buf[2] = C, Buf[3] = D;
          if (!Check(4))
            return;
        }
}

TEST(ConvertUTFTest, IsLegalUTF8StringStopsAtBadSequence) {
  // The literal is split because a hex escape takes in every hex digit that follows: written in
  // one piece, A9 and 'c' would merge into a single escape, and so would B8 and 'd'.
  std::vector<UTF8> S = bytes("ab\xC3\xA9"
                              "c\xE4\xB8"
                              "d");
  const UTF8 *P = S.data();
  EXPECT_FALSE(isLegalUTF8String(&P, S.data() + S.size()));
  EXPECT_EQ(S.data() + 5, P); // on the E4 whose sequence is cut short by 'd'
  P = S.data();
  // The range ends just before E4, so the same buffer is legal up to there and the cursor reaches
  // the end of the range.
  EXPECT_TRUE(isLegalUTF8String(&P, S.data() + 5));
  EXPECT_EQ(S.data() + 5, P);
  // A sequence running past the end is not legal.
  P = S.data() + 5;
  // These two bytes, E4 B8, are a valid beginning, but the third lies outside the range and must
  // not be read, although the buffer goes on.
  EXPECT_FALSE(isLegalUTF8String(&P, S.data() + 7));
  EXPECT_EQ(S.data() + 5, P);
}

// ASCII is checked a word at a time: a bad or cut-off sequence must stop
// the cursor on its first byte wherever it falls against the word steps.
// Each range is a buffer of its own size, so the sanitizer sees a word read
// past its end.
TEST(ConvertUTFTest, LegalStringStopsOnTheBadSequenceAtAnyOffset) {
  // Legal sequences of two, three and four bytes, then a stray continuation, an overlong form, a
  // surrogate and a byte that is never used in UTF-8.
  const struct {
    const char *Bytes;
    bool Legal;
  } Sequences[] = {
      {"\xC3\xA9", true}, {"\xE2\x82\xAC", true}, {"\xF0\x9F\x98\x80", true},
      {"\x80", false},    {"\xC0\xAF", false},    {"\xED\xA0\x80", false},
      {"\xFF", false}};
  for (const auto &Seq : Sequences) {
    // Eighteen offsets put the sequence at every position within two eight-byte stretches and just
    // beyond them. The tails of 0, 1 and 9 bytes vary how much is left to read after it.
    for (size_t Before = 0; Before <= 17; ++Before) {
      for (size_t After : {size_t(0), size_t(1), size_t(9)}) {
        std::vector<UTF8> S = bytes(std::string(Before, 'a') + Seq.Bytes +
                                    std::string(After, 'b'));
        const UTF8 *Begin = S.data();
        const UTF8 *P = Begin;
        EXPECT_EQ(Seq.Legal, isLegalUTF8String(&P, Begin + S.size()))
            << Before << " " << After;
        // A legal string is consumed whole. Otherwise the cursor stands right behind the leading
        // letters, even if they end in the middle of a word.
        EXPECT_EQ(Seq.Legal ? S.size() : Before, size_t(P - Begin))
            << Before << " " << After;
      }
      // Cut off by the end of the range.
      std::string Cut = std::string(Before, 'a') + Seq.Bytes;
      Cut.pop_back();
      std::vector<UTF8> S = bytes(Cut);
      const UTF8 *Begin = S.data();
      const UTF8 *P = Begin;
      // A one-byte entry has nothing left after pop_back, so only the leading letters would
      // remain, and they are legal.
      if (strlen(Seq.Bytes) > 1) {
        EXPECT_FALSE(isLegalUTF8String(&P, Begin + S.size())) << Before;
        EXPECT_EQ(Before, size_t(P - Begin));
      }
    }
  }
}

TEST(ConvertUTFTest, NumBytesForLeadByte) {
  // The length comes from the lead byte alone and says nothing about legality: continuation bytes
  // give 1, and F8 to FF give 5 or 6 although no legal sequence is that long. Code that uses the
  // result has to check the range and the sequence separately.
  const struct {
    unsigned Byte, Length;
  } Cases[] = {{0x00, 1}, {0x7F, 1}, {0x80, 1}, {0xBF, 1}, {0xC0, 2},
               {0xDF, 2}, {0xE0, 3}, {0xEF, 3}, {0xF0, 4}, {0xF7, 4},
               {0xF8, 5}, {0xFB, 5}, {0xFC, 6}, {0xFF, 6}};
  for (const auto &C : Cases)
    EXPECT_EQ(C.Length, getNumBytesForUTF8(UTF8(C.Byte))) << C.Byte;
}

TEST(ConvertUTFTest, RoundTripEveryScalarValue) {
  // 0x110000 code points less the 0x800 surrogates leave 1112064 values, all of which strict
  // conversion must accept.
  std::vector<UTF32> All;
  for (UTF32 C = 0; C <= 0x10FFFF; ++C)
    if (C < 0xD800 || C > 0xDFFF)
      All.push_back(C);

  // Four bytes is the longest encoding of a scalar value, so running out of room is ruled out.
  std::vector<UTF8> U8(All.size() * 4);
  const UTF32 *S32 = All.data();
  UTF8 *T8 = U8.data();
  ASSERT_EQ(conversionOK,
            ConvertUTF32toUTF8(&S32, S32 + All.size(), &T8,
                               U8.data() + U8.size(), strictConversion));
  U8.resize(T8 - U8.data());
  const UTF8 *P = U8.data();
  EXPECT_TRUE(isLegalUTF8String(&P, U8.data() + U8.size()));

  // One unit per UTF-8 byte is enough: sequences of one to three bytes become one unit, and four
  // bytes become a pair.
  std::vector<UTF16> U16(U8.size());
  const UTF8 *S8 = U8.data();
  UTF16 *T16 = U16.data();
  ASSERT_EQ(conversionOK,
            ConvertUTF8toUTF16(&S8, S8 + U8.size(), &T16,
                               U16.data() + U16.size(), strictConversion));
  U16.resize(T16 - U16.data());

  std::vector<UTF8> Back8(U16.size() * 4);
  const UTF16 *S16 = U16.data();
  T8 = Back8.data();
  ASSERT_EQ(conversionOK,
            ConvertUTF16toUTF8(&S16, S16 + U16.size(), &T8,
                               Back8.data() + Back8.size(), strictConversion));
  Back8.resize(T8 - Back8.data());
  // Compared inside EXPECT_TRUE, so that a mismatch does not make the framework print the contents
  // of two very large vectors.
  EXPECT_TRUE(Back8 == U8);

  // A code point takes at least one byte, so the byte count is an upper bound for the number of
  // UTF-32 units.
  std::vector<UTF32> Back32(Back8.size());
  S8 = Back8.data();
  UTF32 *T32 = Back32.data();
  ASSERT_EQ(conversionOK, ConvertUTF8toUTF32(&S8, S8 + Back8.size(), &T32,
                                             Back32.data() + Back32.size(),
                                             strictConversion));
  Back32.resize(T32 - Back32.data());
  EXPECT_TRUE(Back32 == All);
}

TEST(ConvertUTFTest, ConvertUTF8toWide) {
  // Three characters of one, two and four bytes: the result is 7 units at width 1, 4 at width 2,
  // where the last character is a pair, and 3 at width 4.
  std::string Text = "a\xC3\xA9\xF0\x9F\x98\x80";
  {
    char Out[16];
    char *P = Out;
    // Starts as a non-null value, so the null check below proves that a successful call clears it.
    const UTF8 *Err = reinterpret_cast<const UTF8 *>(1);
    EXPECT_TRUE(ConvertUTF8toWide(1, Text, P, Err));
    EXPECT_EQ(Out + Text.size(), P);
    EXPECT_EQ(nullptr, Err);
    EXPECT_EQ(Text, std::string(Out, P));
  }
  {
    UTF16 Out[16];
    char *P = reinterpret_cast<char *>(Out);
    const UTF8 *Err;
    EXPECT_TRUE(ConvertUTF8toWide(2, Text, P, Err));
    // P is a char pointer but must have moved by whole units, here four units of two bytes each.
    ASSERT_EQ(reinterpret_cast<char *>(Out + 4), P);
    EXPECT_EQ((std::vector<UTF16>{0x61, 0xE9, 0xD83D, 0xDE00}),
              std::vector<UTF16>(Out, Out + 4));
  }
  {
    UTF32 Out[16];
    char *P = reinterpret_cast<char *>(Out);
    const UTF8 *Err;
    EXPECT_TRUE(ConvertUTF8toWide(4, Text, P, Err));
    ASSERT_EQ(reinterpret_cast<char *>(Out + 3), P);
    EXPECT_EQ((std::vector<UTF32>{0x61, 0xE9, 0x1F600}),
              std::vector<UTF32>(Out, Out + 3));
  }
  // On failure the output cursor does not move at any width, even though "ab" is convertible, and
  // Err points into the source at the C0 byte, offset 2.
  std::string Bad = "ab\xC0\x80";
  for (unsigned Width : {1u, 2u, 4u}) {
    // An array of UTF32 is aligned and large enough for all three widths.
    UTF32 Out[16];
    char *Start = reinterpret_cast<char *>(Out);
    char *P = Start;
    const UTF8 *Err = nullptr;
    EXPECT_FALSE(ConvertUTF8toWide(Width, Bad, P, Err)) << Width;
    EXPECT_EQ(reinterpret_cast<const UTF8 *>(Bad.data()) + 2, Err) << Width;
    EXPECT_EQ(Start, P) << Width;
  }
  char Out[4];
  char *P = Out;
  const UTF8 *Err;
  // With width 3 the call returns true and leaves the cursor alone even for ill-formed text, so
  // true by itself does not mean that output was produced.
  EXPECT_TRUE(ConvertUTF8toWide(3, Bad, P, Err));
  EXPECT_EQ(Out, P);
}

TEST(ConvertUTFTest, ConvertCodePointToUTF8) {
  // Covers the smallest and largest code points and values next to a change of encoded length. The
  // entry for 0 needs care, because its encoding is a single zero byte.
  const struct {
    unsigned CP;
    const char *Bytes;
  } Good[] = {{0x0, "\0"},
              {0x7F, "\x7F"},
              {0x80, "\xC2\x80"},
              {0xFFFF, "\xEF\xBF\xBF"},
              {0x10FFFF, "\xF4\x8F\xBF\xBF"}};
  for (const auto &C : Good) {
    // Filled with ones so that the zero byte written for code point 0 differs from an untouched
    // buffer.
    char Out[4] = {1, 1, 1, 1};
    char *P = Out;
    ASSERT_TRUE(ConvertCodePointToUTF8(C.CP, P)) << C.CP;
    // Building a string from Bytes stops at the first zero byte and would give length 0 for code
    // point 0, whose encoding is one byte long.
    size_t Len = C.CP == 0 ? 1 : std::string(C.Bytes).size();
    EXPECT_EQ(std::string(C.Bytes, Len), std::string(Out, P)) << C.CP;
  }
  char Out[4] = {};
  char *P = Out;
  EXPECT_FALSE(ConvertCodePointToUTF8(0xD800, P));
  EXPECT_EQ(Out, P);
  EXPECT_FALSE(ConvertCodePointToUTF8(0x110000, P));
  EXPECT_EQ(Out, P);
  // The replacement character is in the buffer although the call failed and P did not move. The
  // target thus needs room on failure as well, and callers have to go by the result and P, not by
  // the contents.
  EXPECT_EQ("\xEF\xBF\xBD", std::string(Out, 3));
}

// Either byte order counts as a mark and further bytes do not matter, but fewer than two bytes
// never do. The literal before "a" is split because 'a' is a hex digit and would join the escape.
TEST(ConvertUTFTest, UTF16ByteOrderMark) {
  EXPECT_FALSE(hasUTF16ByteOrderMark(ArrayRef<char>()));
  EXPECT_FALSE(hasUTF16ByteOrderMark(ArrayRef<char>("\xfe", 1)));
  EXPECT_TRUE(hasUTF16ByteOrderMark(ArrayRef<char>("\xfe\xff", 2)));
  EXPECT_TRUE(hasUTF16ByteOrderMark(ArrayRef<char>("\xff\xfe"
                                                   "a",
                                                   3)));
  EXPECT_FALSE(hasUTF16ByteOrderMark(ArrayRef<char>("\xff\xff", 2)));
}

TEST(ConvertUTFTest, UTF16BytesToUTF8String) {
  // Lengths are given explicitly because the text contains zero bytes, which would otherwise end
  // the string early. A mark selects the byte order and is not copied to the output; without one
  // the bytes are expected to read low byte first, so 41 00 is 'A'. An odd number of bytes cannot
  // be split into units and fails.
  const struct {
    const char *Name;
    std::string In;
    bool Ok;
    std::string Out;
  } Cases[] = {
      {"big-endian mark", std::string("\xFE\xFF\x00\x41", 4), true, "A"},
      {"little-endian mark", std::string("\xFF\xFE\x41\x00", 4), true, "A"},
      {"no mark", std::string("\x41\x00\xE9\x00\x3D\xD8\x00\xDE", 8), true,
       "A\xC3\xA9\xF0\x9F\x98\x80"},
      {"swapped pair", std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6), true,
       "\xF0\x9F\x98\x80"},
      {"only a mark", std::string("\xFF\xFE", 2), true, ""},
      {"odd size", std::string("\xFF\xFE\x41", 3), false, ""},
      {"lone high surrogate", std::string("\x41\x00\x00\xD8", 4), false, ""},
      {"empty", "", true, ""},
  };
  for (const auto &C : Cases) {
    std::string Out;
    EXPECT_EQ(C.Ok, convertUTF16ToUTF8String(
                        ArrayRef<char>(C.In.data(), C.In.size()), Out))
        << C.Name;
    // Failure has to leave the output empty: the lone surrogate row begins with a valid 'A', yet
    // nothing of it may remain.
    EXPECT_EQ(C.Out, Out) << C.Name;
  }
}

} // namespace
