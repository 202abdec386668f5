// Keyword registration per dialect, identifier records, directive keyword
// IDs and the Objective-C @-keywords.
#include "Basic/IdentifierTable.h"

#include "gtest/gtest.h"

#include <cstring>
#include <string>

using namespace tresk;

namespace {

// What a spelling ends up as in a table built from options: not interned,
// or interned with a kind and flags.
struct Registration {
  bool Interned;
  tok::TokenKind Kind;
  // The word is a keyword, but only as an extension of the chosen dialect.
  bool Extension;
  // The word becomes a keyword in a later standard. Until then its kind stays tok::identifier, as
  // the C++03 rows below show.
  bool Future;
};

// Walks the entries because T.get would intern a missing name, and its absence could then no
// longer be seen. Each call scans the whole table, which is fast enough for a test.
Registration lookup(const IdentifierTable &T, const char *Name) {
  for (const auto &Entry : T)
    if (Entry.getKey() == Name) {
      const IdentifierInfo *II = Entry.getValue();
      return {true, II->getTokenID(), II->isExtensionToken(),
              II->isFutureCompatKeyword()};
    }
  // For a missing name only Interned counts; check stops there and does not compare the other
  // fields.
  return {false, tok::unknown, false, false};
}

// One expected result. The last four fields mirror Registration, in the same order.
struct Expect {
  const char *Name;
  bool Interned;
  tok::TokenKind Kind;
  bool Extension;
  bool Future;
};

// Builds one table for the dialect and compares each row with it. The dialect and the word are
// added to each message, because the failing line is the same for all rows.
void check(const LangOptions &LO, const char *Dialect,
           std::initializer_list<Expect> Rows) {
  IdentifierTable T(LO);
  for (const Expect &E : Rows) {
    Registration R = lookup(T, E.Name);
    // A failed ASSERT returns from check alone, which has to be void for that. The test that
    // called it goes on with its next dialect.
    ASSERT_EQ(E.Interned, R.Interned) << Dialect << ": " << E.Name;
    if (!E.Interned)
      continue;
    EXPECT_EQ(E.Kind, R.Kind) << Dialect << ": " << E.Name;
    EXPECT_EQ(E.Extension, R.Extension) << Dialect << ": " << E.Name;
    EXPECT_EQ(E.Future, R.Future) << Dialect << ": " << E.Name;
  }
}

// Builds the options of a C++ standard from its two-digit year. The flags add up: 17 sets the ones
// for 11, 14 and 17, while 3 sets none of them. GnuKeywords keeps its default, which is on.
LangOptions cxx(unsigned Level) {
  LangOptions LO;
  LO.LangCxx = 1;
  // These do not follow from LangCxx by themselves. Without BoolKeywords, for example, the C++03
  // row for "bool" would not hold.
  LO.BoolKeywords = LO.WCharKeyword = LO.LineCommentsEnabled = 1;
  LO.LangCxx11 = Level >= 11;
  LO.LangCxx14 = Level >= 14;
  LO.LangCxx17 = Level >= 17;
  LO.LangCxx2a = Level >= 20;
  return LO;
}

TEST(IdentifierTableTest, KeywordsOfC) {
  // No standard is selected, but GNU keywords are on by default. That is why "inline", "asm" and
  // "typeof" appear as extensions here.
  LangOptions Default;
  check(Default, "default",
        {{"int", true, tok::kw_int, false, false},
         {"inline", true, tok::kw_inline, true, false},
         {"asm", true, tok::kw_asm, true, false},
         {"typeof", true, tok::kw_typeof, true, false},
         // Its gate is no longer exactly GateAll, so GNU makes it an
         // extension.
         {"_Atomic", true, tok::kw__Atomic, true, false},
         {"_Bool", true, tok::kw__Bool, false, false},
         {"__builtin_types_compatible_p", true,
          tok::kw___builtin_types_compatible_p, false, false},
         {"restrict", false, tok::unknown, false, false},
         {"bool", false, tok::unknown, false, false},
         {"class", false, tok::unknown, false, false},
         {"constexpr", false, tok::unknown, false, false},
         {"and", false, tok::unknown, false, false},
         {"__int64", false, tok::unknown, false, false}});
  // "inline" is an extension by GNU, so it asks for attention.
  IdentifierTable T(Default);
  EXPECT_TRUE(T.get("inline").isHandleIdentifierCase());
  EXPECT_FALSE(T.get("int").isHandleIdentifierCase());

  LangOptions C99;
  // C99 makes "inline" and "restrict" plain keywords. Without GNU the bare "asm" is gone, while
  // the spellings with underscores stay.
  C99.LangC99 = 1;
  C99.GnuKeywords = 0;
  check(C99, "C99 without GNU",
        {{"restrict", true, tok::kw_restrict, false, false},
         {"inline", true, tok::kw_inline, false, false},
         {"asm", false, tok::unknown, false, false},
         {"__asm__", true, tok::kw_asm, false, false},
         {"__restrict", true, tok::kw_restrict, false, false}});
}

TEST(IdentifierTableTest, KeywordsOfCxxStandards) {
  // Words of later standards are interned as identifiers with the future flag. "co_await" and
  // "module" are not announced that way and stay out of the table.
  check(cxx(3), "C++03",
        {{"class", true, tok::kw_class, false, false},
         {"bool", true, tok::kw_bool, false, false},
         {"_Bool", false, tok::unknown, false, false},
         {"inline", true, tok::kw_inline, false, false},
         {"constexpr", true, tok::identifier, false, true},
         {"char16_t", true, tok::identifier, false, true},
         {"concept", true, tok::identifier, false, true},
         {"__decltype", true, tok::kw_decltype, false, false},
         {"__is_literal_type", true, tok::kw___is_literal, false, false},
         {"co_await", false, tok::unknown, false, false},
         {"module", false, tok::unknown, false, false}});
  IdentifierTable T03(cxx(3));
  // A future word asks for attention while it is still an identifier. In C++11 it is a real
  // keyword, and the flag is gone.
  EXPECT_TRUE(T03.get("constexpr").isHandleIdentifierCase());

  check(cxx(11), "C++11",
        {{"constexpr", true, tok::kw_constexpr, false, false},
         {"nullptr", true, tok::kw_nullptr, false, false},
         {"concept", true, tok::identifier, false, true}});
  IdentifierTable T11(cxx(11));
  EXPECT_FALSE(T11.get("constexpr").isHandleIdentifierCase());

  // "requires" is still a future word in C++17 and becomes a keyword only with the C++2a flag
  // below.
  check(cxx(17), "C++17",
        {{"thread_local", true, tok::kw_thread_local, false, false},
         {"requires", true, tok::identifier, false, true}});
  check(cxx(20), "C++2a",
        {{"concept", true, tok::kw_concept, false, false},
         {"requires", true, tok::kw_requires, false, false}});
}

TEST(IdentifierTableTest, RemovalRulesAndLateRegistrations) {
  LangOptions Ms = cxx(11);
  Ms.MicrosoftCompatibility = Ms.MicrosoftExtensions = 1;
  // One below 190000000, the version from which "char16_t" is registered. The older mode drops
  // only that spelling; "__char16_t" remains.
  Ms.MicrosoftCompatibilityVersion = 189999999;
  check(Ms, "old MS",
        {{"char16_t", false, tok::unknown, false, false},
         {"__char16_t", true, tok::kw_char16_t, false, false},
         {"__int64", true, tok::kw___int64, true, false},
         {"_int8", true, tok::kw_char, true, false},
         {"_declspec", true, tok::kw___declspec, true, false},
         {"__declspec", false, tok::unknown, false, false}});
  // Exactly the bound, so the version check has to include it.
  Ms.MicrosoftCompatibilityVersion = 190000000;
  // Makes "__declspec" a plain keyword. The Microsoft extensions alone register only "_declspec",
  // as the rows above show.
  Ms.MicrosoftDeclSpecKeyword = 1;
  check(Ms, "MS 19",
        {{"char16_t", true, tok::kw_char16_t, false, false},
         {"__declspec", true, tok::kw___declspec, false, false}});

  // Both languages are on at once. "_Atomic" is removed by that, and "private", a keyword of C++
  // too, ends up with the OpenCL kind.
  LangOptions CL = cxx(3);
  CL.LangOpenCL = 1;
  check(CL, "C++ and OpenCL",
        {{"_Atomic", false, tok::unknown, false, false},
         {"private", true, tok::kw___private, false, false},
         {"kernel", true, tok::kw___kernel, false, false}});

  LangOptions Any;
  // Each switch adds its word in plain C, with no language flag set. "half" shares the kind of
  // __fp16.
  Any.UnknownAnytypeKeyword = Any.HalfKeyword = 1;
  check(Any, "switches",
        {{"__unknown_anytype", true, tok::kw___unknown_anytype, false, false},
         {"half", true, tok::kw___fp16, false, false}});
}

TEST(IdentifierTableTest, OperatorWordsAndTheModulesImport) {
  LangOptions LO = cxx(11);
  // Without this switch the words are ordinary names; the default C table above does not even hold
  // "and".
  LO.OperatorNameKeywords = 1;
  IdentifierTable T(LO);
  struct {
    const char *Word;
    tok::TokenKind Kind;
  } Words[] = {{"and", tok::ampamp},          {"and_eq", tok::ampequal},
               {"bitand", tok::amp},          {"bitor", tok::pipe},
               {"compl", tok::tilde},         {"not", tok::exclaim},
               {"not_eq", tok::exclaimequal}, {"or", tok::pipepipe},
               {"or_eq", tok::pipeequal},     {"xor", tok::caret},
               {"xor_eq", tok::caretequal}};
  for (const auto &W : Words) {
    IdentifierInfo &II = T.get(W.Word);
    EXPECT_EQ(W.Kind, II.getTokenID()) << W.Word;
    // The word takes the kind of the punctuation it replaces, so this flag is what still tells
    // "and" from "&&".
    EXPECT_TRUE(II.isCPlusPlusOperatorKeyword());
    EXPECT_FALSE(II.isHandleIdentifierCase());
  }

  // "import" always needs attention; its kind needs the modules switch and
  // its @-keyword ID Objective-C 2.
  IdentifierInfo &Import = T.get("import");
  EXPECT_TRUE(Import.isModulesImport());
  EXPECT_TRUE(Import.isHandleIdentifierCase());
  EXPECT_EQ(tok::identifier, Import.getTokenID());
  // LO has no Objective-C flag, so the record carries no @-keyword ID yet.
  EXPECT_EQ(0u, Import.getObjCOrBuiltinID());

  LangOptions Mods = LO;
  Mods.ModulesKeywords = Mods.LangObjC = Mods.LangObjC2 = 1;
  IdentifierTable TM(Mods);
  EXPECT_EQ(tok::kw_import, TM.get("import").getTokenID());
  // The same ID as tok::objc_import. The kind and the @-keyword ID are separate fields, so
  // "import" holds both at once.
  EXPECT_EQ(25u, TM.get("import").getObjCOrBuiltinID());
  EXPECT_TRUE(TM.get("import").isHandleIdentifierCase());
}

TEST(IdentifierTableTest, ObjectiveCAtKeywords) {
  LangOptions ObjC1 = cxx(3);
  // Only the first generation of @-keywords is switched on, on top of C++03.
  ObjC1.LangObjC = 1;
  IdentifierTable T(ObjC1);
  EXPECT_EQ(tok::objc_interface, T.get("interface").getObjCKeywordID());
  EXPECT_EQ(tok::objc_autoreleasepool,
            T.get("autoreleasepool").getObjCKeywordID());
  // @-IDs leave a keyword kind alone.
  EXPECT_EQ(tok::kw_class, T.get("class").getTokenID());
  EXPECT_EQ(tok::objc_class, T.get("class").getObjCKeywordID());
  // ID 0 is interned under its own name and changes nothing else.
  Registration NK = lookup(T, "not_keyword");
  EXPECT_TRUE(NK.Interned);
  EXPECT_EQ(tok::identifier, NK.Kind);
  // The ID takes 13 bits of the flag word, starting at bit 9. The shift binds tighter than the
  // mask, so this reads the field without its neighbours.
  EXPECT_EQ(0u, T.get("not_keyword").getFlagWord() >> 9 & 0x1FFF);
  // The second generation needs LangObjC2.
  EXPECT_EQ(0u, T.get("property").getObjCOrBuiltinID());

  LangOptions ObjC2 = ObjC1;
  ObjC2.LangObjC2 = 1;
  IdentifierTable T2(ObjC2);
  EXPECT_EQ(tok::objc_property, T2.get("property").getObjCKeywordID());
  EXPECT_EQ(tok::objc_available, T2.get("available").getObjCKeywordID());
  EXPECT_EQ(tok::kw___kindof, T2.get("__kindof").getTokenID());

  // The second generation does not need the first one's switch.
  LangOptions OnlyObjC2 = cxx(3);
  OnlyObjC2.LangObjC2 = 1;
  IdentifierTable T3(OnlyObjC2);
  EXPECT_EQ(tok::objc_import, T3.get("import").getObjCKeywordID());
  // In turn, the second switch alone does not register the words of the first generation.
  EXPECT_EQ(0u, T3.get("interface").getObjCOrBuiltinID());

  // A builtin ID of 27 or more is no @-keyword.
  IdentifierInfo &B = T2.get("someBuiltin");
  // The first value past the @-keywords, whose IDs end at 26.
  B.setObjCOrBuiltinID(27);
  EXPECT_EQ(tok::objc_not_keyword, B.getObjCKeywordID());
  // Sets all 13 bits of the field. One bit too many would change a neighbour, and the check of the
  // kind below would show it.
  B.setObjCOrBuiltinID(0x1FFF);
  EXPECT_EQ(0x1FFFu, B.getObjCOrBuiltinID());
  EXPECT_EQ(tok::identifier, B.getTokenID())
      << "the ID field stays in its bits";
}

TEST(IdentifierTableTest, IsKeywordUsesTheKindsOwnGate) {
  LangOptions Old = cxx(11);
  // MicrosoftCompatibilityVersion stays 0, a setting under which the table drops "char16_t". The
  // kind still counts as a keyword below, because isKeyword does not apply that removal.
  Old.MicrosoftCompatibility = 1;
  Old.MicrosoftDeclSpecKeyword = Old.MicrosoftExtensions = 1;
  IdentifierTable T(Old);
  // One record stands for all rows, and only its kind is replaced. The name "probe" is no keyword,
  // so the answer can come only from the kind.
  IdentifierInfo &Probe = T.get("probe");
  struct {
    tok::TokenKind Kind;
    bool Keyword;
  } Rows[] = {
      {tok::kw_int, true},         {tok::kw_char16_t, true},
      {tok::kw___declspec, false}, {tok::kw___fp16, false},
      {tok::kw_restrict, false},   {tok::kw_typeof, true},
      {tok::identifier, false},    {tok::ampamp, false},
  };
  for (const auto &R : Rows) {
    Probe.setTokenID(R.Kind);
    EXPECT_EQ(R.Keyword, Probe.isKeyword(Old)) << tok::getTokenName(R.Kind);
  }
  // Fresh options with only this switch set; the same kind gave false under Old.
  LangOptions Half;
  Half.HalfKeyword = 1;
  Probe.setTokenID(tok::kw___fp16);
  EXPECT_TRUE(Probe.isKeyword(Half)) << "__fp16 follows the half switch";
}

TEST(IdentifierTableTest, KeywordStatusRules) {
  // The defaults: plain C with GNU keywords on. The changes below build on each other, so the
  // order of the checks matters.
  LangOptions LO;
  EXPECT_EQ(StatusOn, getKeywordStatus(LO, GateAll));
  EXPECT_EQ(StatusOff, getKeywordStatus(LO, GateCxx));
  EXPECT_EQ(StatusExtension, getKeywordStatus(LO, GateGnu));
  // GateAll is matched only by equality; an extra removal bit drops it
  // through every rule.
  EXPECT_EQ(StatusExtension, getKeywordStatus(LO, GateAll | GateNotOpenCL));
  LO.GnuKeywords = 0;
  EXPECT_EQ(StatusOn, getKeywordStatus(LO, GateAll | GateNotOpenCL))
      << "the NotCxx bit of GateAll still applies";
  // A removal bit on its own grants nothing, so with GNU off no rule is left to turn the word on.
  EXPECT_EQ(StatusOff, getKeywordStatus(LO, GateNotOpenCL));
  // GNU stays off from here on, so the results below come from the C++ and concepts rules.
  LO.LangCxx = 1;
  // Neither C++2a nor concepts is on, but the C++2a bit announces the word. Either switch is
  // enough to turn it on, as the concepts switch shows next.
  EXPECT_EQ(StatusFuture, getKeywordStatus(LO, GateCxx2a | GateConcepts));
  LO.ConceptsKeywords = 1;
  EXPECT_EQ(StatusOn, getKeywordStatus(LO, GateCxx2a | GateConcepts));
  EXPECT_EQ(StatusOn, getKeywordStatus(LO, GateC99 | GateCxx | GateGnu))
      << "C++ is tested before GNU";
}

TEST(IdentifierTableTest, DirectiveKeywordIDs) {
  // The braces matter: with parentheses this line would declare a function.
  IdentifierTable T{LangOptions()};
  const char *Words[] = {"if",
                         "ifdef",
                         "ifndef",
                         "elif",
                         "else",
                         "endif",
                         "defined",
                         "include",
                         "__include_macros",
                         "define",
                         "undef",
                         "line",
                         "error",
                         "pragma",
                         "import",
                         "include_next",
                         "warning",
                         "ident",
                         "sccs",
                         "assert",
                         "unassert",
                         "__public_macro",
                         "__private_macro"};
  // The words stand in the order of their IDs, so counting up from 1 gives each expected value:
  // "if" is 1, "define" is 10 and "__private_macro" is 23.
  unsigned ID = 1;
  for (const char *W : Words) {
    EXPECT_EQ(ID, static_cast<unsigned>(T.get(W).getPPKeywordID())) << W;
    // Every one-letter extension or change is no directive.
    std::string Longer = std::string(W) + "x";
    EXPECT_EQ(tok::pp_not_keyword, T.get(Longer).getPPKeywordID()) << Longer;
    std::string Changed = W;
    // Replaces the last letter with "z", or with "y" if it is a "z" already, so the result always
    // differs from the word: "ifdef" becomes "ifdez".
    Changed.back() = Changed.back() == 'z' ? 'y' : 'z';
    EXPECT_EQ(tok::pp_not_keyword, T.get(Changed).getPPKeywordID()) << Changed;
    ++ID;
  }
  // Names shorter than "if", the shortest directive, must be turned down as well. "fi" has the
  // right length and letters but the wrong order.
  EXPECT_EQ(tok::pp_not_keyword, T.get("i").getPPKeywordID());
  EXPECT_EQ(tok::pp_not_keyword, T.get("").getPPKeywordID());
  EXPECT_EQ(tok::pp_not_keyword, T.get("fi").getPPKeywordID());
  EXPECT_EQ(tok::pp_not_keyword, T.get("not_keyword").getPPKeywordID());
}

// An outside source that knows no name. The null answer makes the table create its own record, and
// Calls shows how often it asked.
class NullLookup : public IdentifierInfoLookup {
public:
  unsigned Calls = 0;
  IdentifierInfo *findIdentifier(ovra::StringRef) override {
    ++Calls;
    return nullptr;
  }
};

TEST(IdentifierTableTest, InterningAndExternalRecords) {
  NullLookup Lookup;
  IdentifierTable T(LangOptions(), &Lookup);
  // Taken after construction, because registering the keywords may already have asked the lookup.
  unsigned CallsAfterKeywords = Lookup.Calls;
  IdentifierInfo &A = T.get("fooBar");
  EXPECT_EQ(CallsAfterKeywords + 1, Lookup.Calls);
  // The second request returns the same record without asking the lookup again, so pointers to
  // records can be compared in place of names.
  EXPECT_EQ(&A, &T.get("fooBar"));
  EXPECT_EQ(CallsAfterKeywords + 1, Lookup.Calls);
  EXPECT_EQ("fooBar", A.getName());
  EXPECT_EQ(tok::identifier, A.getTokenID());
  // The address is a multiple of 8, so its three lowest bits are zero.
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(&A) % 8);

  // A record made outside a table: a name pointer follows it, and the two
  // bytes before the name hold its length plus one.
  struct {
    // Raw bytes with the alignment of a record, so that one can be built in them and Name follows
    // behind it, where the record looks for it.
    alignas(8) unsigned char Record[sizeof(IdentifierInfo)];
    const char *Name;
  } External;
  // The length comes low byte first: 7 is the six letters of "define" plus one. The literal is
  // split because the hex escape would otherwise take the letters "def" as further digits.
  static const char Storage[] = "\x07\x00"
                                "define";
  IdentifierInfo *II = new (External.Record) IdentifierInfo();
  // Skips the two length bytes, so the pointer is at the name and the length lies just before it.
  External.Name = Storage + 2;
  EXPECT_EQ(6u, II->getLength());
  EXPECT_EQ("define", II->getName());
  EXPECT_EQ(tok::pp_define, II->getPPKeywordID());
}

TEST(IdentifierTableTest, PreprocessorFlagsRecomputeAttention) {
  IdentifierTable T{LangOptions()};
  IdentifierInfo &II = T.get("MACRO");
  EXPECT_FALSE(II.isHandleIdentifierCase());
  II.setHasMacroDefinition(true);
  EXPECT_TRUE(II.isHandleIdentifierCase());
  EXPECT_TRUE(II.hadMacroDefinition());
  // Removing the macro takes back the need for attention, but the record remembers that there was
  // one.
  II.setHasMacroDefinition(false);
  EXPECT_FALSE(II.isHandleIdentifierCase());
  EXPECT_TRUE(II.hadMacroDefinition()) << "HadMacro does not count";
  II.setIsPoisoned();
  EXPECT_TRUE(II.isHandleIdentifierCase());
  // Poison is cleared first, so the next check shows the operator flag alone, which does not ask
  // for attention.
  II.setIsPoisoned(false);
  II.setIsCPlusPlusOperatorKeyword();
  EXPECT_FALSE(II.isHandleIdentifierCase());
  II.setOutOfDate(true);
  EXPECT_TRUE(II.isHandleIdentifierCase());
  // The mask is built in 64 bits because bit 33 does not fit into a 32-bit value.
  EXPECT_EQ(uint64_t(1) << 33, II.getFlagWord() & (uint64_t(1) << 33));
}

} // namespace

namespace {

TEST(IdentifierTableTest, LanguageOptionDefaults) {
  LangOptions LO;
  EXPECT_TRUE(LO.DollarInIdentifiers);
  // On by default, which the rows marked as extensions in KeywordsOfC depend on.
  EXPECT_TRUE(LO.GnuKeywords);
  EXPECT_FALSE(LO.LangCxx || LO.LangC99 || LO.LangC11 || LO.LangObjC);
  EXPECT_FALSE(LO.TrigraphsEnabled || LO.DigraphsEnabled ||
               LO.LineCommentsEnabled || LO.MicrosoftExtensions);
  EXPECT_EQ(0u, LO.MicrosoftCompatibilityVersion);
  LO.ModuleFeatures.push_back("feature");
  LO.LangCxx = 1;
  // The copy has to carry the list of module features as well as the single flags.
  LangOptions Copy(LO);
  EXPECT_TRUE(Copy.LangCxx);
  ASSERT_EQ(1u, Copy.ModuleFeatures.size());
  EXPECT_EQ("feature", Copy.ModuleFeatures[0]);
}

} // namespace
