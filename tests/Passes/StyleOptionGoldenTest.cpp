// Single style options through the whole pipeline, each on a small input
// that shows what the option changes: brace wrapping with indented braces,
// the level of a statement cut off inside a block, handlers kept apart from
// an @ statement after them, JavaScript's private names and its `??` and
// `?.` operators, its dynamic imports, the indentation options, where lines
// break (return types, constructor initializers, base lists, operators,
// parameters), alignment of escaped newlines and comments with tabs, and the
// spacing options. Every expected output is formatted again and must come
// back unchanged.

#include "GoldenTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace tresk;
using namespace tresk::format;

namespace {

using BS = FormatStyle::BraceBreakingStyle;

std::string format(const std::string &Code, const FormatStyle &Style) {
  return formatWhole(Code, Style);
}

FormatStyle with(const std::function<void(FormatStyle &)> &Change) {
  FormatStyle Style = getOVRAStyle();
  Change(Style);
  return Style;
}

TEST(StyleOptionGoldenTest, IndentedBraces) {
  FormatStyle Wrapped = with([](FormatStyle &S) {
    S.BreakBeforeBraces = BS::Custom;
    S.BraceWrapping.AfterControlStatement = true;
    S.BraceWrapping.IndentBraces = true;
  });
  FormatStyle Attached = with([](FormatStyle &S) {
    S.BreakBeforeBraces = BS::Custom;
    S.BraceWrapping.IndentBraces = true;
  });
  checkGolden({
      // The closing brace keeps the level of its opening brace also when
      // no else or handler follows it.
      {"wrapped: if without else, loop, try with a handler", Wrapped,
       "void g() {\n"
       "  if (a) {\n    h();\n  }\n"
       "  while (b) {\n    k();\n  }\n"
       "  try {\n    n();\n    m();\n  } catch (...) {\n    o();\n    p();\n"
       "  }\n"
       "  x();\n"
       "}\n",
       "void g() {\n"
       "  if (a)\n    {\n      h();\n    }\n"
       "  while (b)\n    {\n      k();\n    }\n"
       "  try\n    {\n      n();\n      m();\n  } catch (...)\n    {\n"
       "      o();\n      p();\n    }\n"
       "  x();\n"
       "}\n"},
      // Without the break the indented level takes the statement's own
      // line, and its closing brace with it.
      {"attached: if without else", Attached,
       "void g() {\n  if (a) {\n    h();\n  }\n  x();\n}\n",
       "void g() {\n    if (a) {\n      h();\n    }\n  x();\n}\n"},
  });
}

// A buffer cut off inside a block (an editor formatting while typing): the
// unfinished last statement stays at the level of the block it is in.
TEST(StyleOptionGoldenTest, UnfinishedStatementAtEndOfFile) {
  checkGolden({
      {"inside an if without else", getOVRAStyle(),
       "void f() {\nif (a) {\nb();\nreturn x",
       "void f() {\n  if (a) {\n    b();\n    return x"},
      {"inside the last handler", getOVRAStyle(),
       "void f() {\ntry {\nb();\n} catch (...) {\nreturn x",
       "void f() {\n  try {\n    b();\n  } catch (...) {\n    return x"},
      {"inside a try without a handler", getOVRAStyle(),
       "void f() {\ntry {\nb();\nreturn x",
       "void f() {\n  try {\n    b();\n    return x"},
  });
}

// The @ of a statement after the last handler is no handler's: it stays
// with its keyword or annotation on the next line.
TEST(StyleOptionGoldenTest, TryEndsBeforeTheNextAtStatement) {
  FormatStyle ObjC = with(
      [](FormatStyle &S) { S.Language = FormatStyle::LanguageKind::ObjC; });
  FormatStyle GNU = getGNUStyle();
  GNU.Language = FormatStyle::LanguageKind::ObjC;
  const char *Input = "- (void)f {\n  @try {\n    a();\n  } @catch (E *e) {\n"
                      "    b();\n  } @finally {\n    c();\n  }\n  @try {\n"
                      "    d();\n  }\n  @throw e;\n}\n";
  checkGolden({
      {"handlers on the closing brace's line", ObjC, Input,
       "- (void)f {\n  @try {\n    a();\n  } @catch (E *e) {\n    b();\n"
       "  } @finally {\n    c();\n  }\n  @try {\n    d();\n  }\n"
       "  @throw e;\n}\n"},
      {"handlers on lines of their own", GNU, Input,
       "- (void)f\n{\n  @try\n    {\n      a ();\n    }\n  @catch (E *e)\n"
       "    {\n      b ();\n    }\n  @finally\n    {\n      c ();\n    }\n"
       "  @try\n    {\n      d ();\n    }\n  @throw e;\n}\n"},
      {"an annotation after a Java try",
       getGoogleStyle(FormatStyle::LanguageKind::Java),
       "class A {\n  void f() {\n    try {\n      a();\n    } finally {\n"
       "      c();\n    }\n    @SuppressWarnings(\"x\") int y = 1;\n  }\n}\n",
       "class A {\n  void f() {\n    try {\n      a();\n    } finally {\n"
       "      c();\n    }\n    @SuppressWarnings(\"x\") int y = 1;\n  }\n}\n"},
      // The decorator leads its class's line, which breaks after it.
      {"a decorator after a JavaScript try",
       getGoogleStyle(FormatStyle::LanguageKind::JavaScript),
       "try {\n  a();\n} catch (e) {\n  b();\n} @dec class Y {\n  m() {\n"
       "    return 1;\n  }\n}\n",
       "try {\n  a();\n} catch (e) {\n  b();\n}\n@dec\nclass Y {\n  m() {\n"
       "    return 1;\n  }\n}\n"},
  });
}

// A class's private name is one identifier, never a directive, also at the
// start of a line; only the file's first `#` starts an interpreter line.
TEST(StyleOptionGoldenTest, JavaScriptPrivateNames) {
  FormatStyle Js = getGoogleStyle(FormatStyle::LanguageKind::JavaScript);
  FormatStyle JsAllman = Js;
  JsAllman.BreakBeforeBraces = FormatStyle::BraceBreakingStyle::Allman;
  checkGolden({
      {"fields and methods at the class's indent", Js,
       "class A {\n#x = 1;\n    #y;\n#m() { return this.#x; }\n}\n",
       "class A {\n  #x = 1;\n  #y;\n  #m() {\n    return this.#x;\n  }\n}\n"},
      {"a field on the brace's line", Js, "class A { #x = 1; }\n",
       "class A {\n  #x = 1;\n}\n"},
      {"a name that is a keyword after the #", Js,
       "class A {\n  #async\n  m() {}\n}\n",
       "class A {\n  #async\n  m() {}\n}\n"},
      {"after an interpreter line", Js,
       "#!/usr/bin/env node\nclass A {\n  m() { return #x in this; }\n}\n",
       "#!/usr/bin/env node\nclass A {\n  m() {\n    return #x in this;\n"
       "  }\n}\n"},
      {"directives of preprocessed code stay directives", Js,
       "#ifdef X\nf();\n#elif Y\n#include 'a.js'\n#endif\n",
       "#ifdef X\nf();\n#elif Y\n#include 'a.js'\n#endif\n"},
      {"names that are keywords or directive names", Js,
       "class A {\n#static = 1;\n#new;\n#if() { return this.#delete; }\n"
       "#define = 2;\n#error;\n}\n",
       "class A {\n  #static = 1;\n  #new;\n  #if() {\n"
       "    return this.#delete;\n  }\n  #define = 2;\n  #error;\n}\n"},
      {"directives in a class, in a method and at file level", Js,
       "class A {\n#ifdef X\n  #a;\n#else\n  m() {\n#if (X)\n    f();\n"
       "#endif\n  }\n#endif\n}\n# define Y\n",
       "class A {\n#ifdef X\n  #a;\n#else\n  m() {\n#if (X)\n    f();\n"
       "#endif\n  }\n#endif\n}\n#define Y\n"},
      {"a condition right after #if or #elif stays a directive", Js,
       "function f() {\n#if(X)\n  a();\n#elif(defined(Y)) // Y\n  b();\n"
       "#endif\n}\nclass A {\n#if(X)\n  #a;\n#endif\n}\n",
       "function f() {\n#if (X)\n  a();\n#elif (defined(Y))  // Y\n  b();\n"
       "#endif\n}\nclass A {\n#if (X)\n  #a;\n#endif\n}\n"},
      {"other directive names with a parenthesis", Js,
       "class A {\n#ifdef X\n  #a;\n#else (X)\n  #b;\n#endif\n"
       "#line(a) { return a; }\n}\n",
       "class A {\n#ifdef X\n  #a;\n#else(X)\n  #b;\n#endif\n"
       "  #line(a) {\n    return a;\n  }\n}\n"},
      {"a method named #if with its brace on a line of its own", JsAllman,
       "class A {\n#if(a,\n    b) { return a; }\n}\n",
       "class A\n{\n  #if(a, b)\n  {\n    return a;\n  }\n}\n"},
      {"a directive's name after an escaped line break makes no member", Js,
       "f(a \\\n#if (x)\n", "f(a \\\n#if (x)\n"},
      {"a # apart from its name is kept as written", Js,
       "class A {\n# y = 2;\n# if = 3;\n}\nfunction f() {\n#  z();\n}\n",
       "class A {\n  # y = 2;\n  # if = 3;\n}\nfunction f() {\n  # z();\n}\n"},
      // Private names are members of class bodies only.
      {"directive names outside a class body make directives", Js,
       "function f() {\n#if(X)\n  {\n  }\n#endif\n#error;\n}\n"
       "#ifdef Y\na();\n#endif;\n",
       "function f() {\n#if (X)\n  {}\n#endif\n#error;\n}\n"
       "#ifdef Y\na();\n#endif;\n"},
      // Type parameters and base types may hold any brackets and words.
      {"private names in classes with type parameters", Js,
       "class S<T = unknown> {\n#error = null;\n#line: number;\n}\n"
       "class R<T extends A[]> extends C<{a: T}> implements I<() => T> {\n"
       "#warning() {}\n}\n",
       "class S<T = unknown> {\n  #error = null;\n  #line: number;\n}\n"
       "class R<T extends A[]> extends C<{a: T}> implements I<() => T> {\n"
       "  #warning() {}\n}\n"},
      {"an #endif closes a conditional directive in a class body", Js,
       "class A {\n#ifdef X\n  #a;\n#endif;\n#error;\n}\n",
       "class A {\n#ifdef X\n  #a;\n#endif;\n  #error;\n}\n"},
  });
}

// A keyword names a member where a name stands: first in a member of a
// class, interface or object literal, before its "(", ":", "=" or "?". It
// is then laid out as any other name; elsewhere it keeps its meaning.
TEST(StyleOptionGoldenTest, JavaScriptKeywordsAsNames) {
  FormatStyle Js = getGoogleStyle(FormatStyle::LanguageKind::JavaScript);
  FormatStyle GnuJs = getGNUStyle();
  GnuJs.Language = FormatStyle::LanguageKind::JavaScript;
  checkGolden({
      {"methods of a class", Js,
       "class A { class() {} if() {} for() {} try() {} import() { return 1; }"
       " static do() {} }\n",
       "class A {\n  class() {}\n  if() {}\n  for() {}\n  try() {}\n"
       "  import() {\n    return 1;\n  }\n  static do() {}\n}\n"},
      {"fields of a class", Js,
       "class A { in: number; static const: number; import: X; class = 1; "
       "enum?: E; }\n",
       "class A {\n  in: number;\n  static const: number;\n  import: X;\n"
       "  class = 1;\n  enum?: E;\n}\n"},
      {"members of an interface", Js,
       "interface I { class: number; var: string; in?: number; try(): void;"
       " }\n",
       "interface I {\n  class: number;\n  var: string;\n  in?: number;\n"
       "  try(): void;\n}\n"},
      {"keys and methods of an object literal", Js,
       "var o = {in: 1, const: 2, let: 3, of: 4, for() {}, if() {}};\n"
       "x = {get new() {}, set in(v) {}, async while() {}};\n",
       "var o = {in: 1, const: 2, let: 3, of: 4, for() {}, if() {}};\n"
       "x = {\n  get new() {},\n  set in(v) {},\n  async while() {}\n};\n"},
      {"a space before every name's parentheses", GnuJs,
       "var o = {foo() {}, for() {}};\nf(a, function(e) {});\n",
       "var o = { foo () {}, for () {} };\nf (a, function (e) {});\n"},
      // A namespace body may hold statements.
      {"an if statement in a namespace", Js,
       "namespace N { if (x) { y(); } else { z(); } }\n",
       "namespace N {\n  if(x) {\n    y();\n  } else {\n    z();\n  }\n}\n"},
      {"operators and statements stay keywords", Js,
       "var o = {a: [b, typeof (c)], d: e in (f)};\nfor (let x in y) g(x);\n",
       "var o = {a: [b, typeof (c)], d: e in (f)};\nfor (let x in y) g(x);\n"},
      // Its parentheses are followed by ":" as a method's return type is.
      {"a case label ending in an operand of a keyword", Js,
       "switch (x) { case a, typeof(b): break; }\n",
       "switch (x) {\n  case a, typeof (b):\n    break;\n}\n"},
      {"members after modifiers and after an inserted semicolon", Js,
       "class A { static function() {} static interface: X; x = 1\n"
       "if() {} }\n",
       "class A {\n  static function() {}\n  static interface: X;\n"
       "  x = 1\n  if() {}\n}\n"},
      {"a member after several modifiers", Js,
       "class A { public static override readonly in: number; "
       "protected static async for() {} }\n",
       "class A {\n  public static override readonly in: number;\n"
       "  protected static async for() {}\n}\n"},
      // A line that starts with a decorator breaks after it and keeps its
      // block apart, whatever the name.
      {"members after decorators", Js,
       "class A { @dec() class() {} @a @b(1) static if() {} "
       "@c delete: number; }\n",
       "class A {\n  @dec()\n  class() {\n  }\n  @a\n  @b(1)\n"
       "  static if() {\n  }\n  @c delete: number;\n}\n"},
      // Only the Objective-C words that start a construct of their own
      // after "@" are no decorators.
      {"members after decorators named like Objective-C words", Js,
       "class A { @property() class = 1; @dynamic() delete() {} }\n",
       "class A {\n  @property() class = 1;\n  @dynamic()\n  delete() {\n"
       "  }\n}\n"},
  });
}

TEST(StyleOptionGoldenTest, JavaScriptClassMembers) {
  FormatStyle Js = getGoogleStyle(FormatStyle::LanguageKind::JavaScript);
  FormatStyle GnuJs = getGNUStyle();
  GnuJs.Language = FormatStyle::LanguageKind::JavaScript;
  FormatStyle Narrow = Js;
  Narrow.ColumnLimit = 30;
  FormatStyle MozillaJs = getMozillaStyle();
  MozillaJs.Language = FormatStyle::LanguageKind::JavaScript;
  checkGolden({
      // A generator method's star binds to its name like the star of
      // `function*` to its keyword: no multiplication, no break after it.
      {"generator methods of a class", Js,
       "class A { * gen() {} static async * agen() {} *[Symbol.iterator]() {}"
       " * #p() {} }\n",
       "class A {\n  *gen() {}\n  static async *agen() {}\n"
       "  *[Symbol.iterator]() {}\n  *#p() {}\n}\n"},
      {"generator methods of object literals", Js,
       "x = {* a() {}, async * 'b'() {}};\nf({a:1,* c( ) {}});\n",
       "x = {\n  *a() {},\n  async *'b'() {}\n};\nf({a: 1, *c() {}});\n"},
      {"function stars and multiplications", Js,
       "function *f() { yield *g(); }\nvar h = function * () {};\n"
       "y = async * b;\nf(x, async * foo());\n",
       "function* f() {\n  yield* g();\n}\nvar h = function*() {};\n"
       "y = async * b;\nf(x, async * foo());\n"},
      {"a long generator method breaks in its parameters", Js,
       "class A { static async *someLongGeneratorName(parameterOne, "
       "parameterTwo, parameterThree, four) {} }\n",
       "class A {\n  static async *someLongGeneratorName(\n"
       "      parameterOne, parameterTwo, parameterThree, four) {}\n}\n"},
      // A function type's result may be an object type, whose colons are
      // a type's: no body, no line of its own.
      {"object types as function types' results", Js,
       "class A { m(f: () => {a: number}, g: () => {b?: T}) {} }\n"
       "let t: [() => {a: 1}];\n",
       "class A {\n  m(f: () => {a: number}, g: () => {b?: T}) {}\n}\n"
       "let t: [() => {a: 1}];\n"},
      {"object types as function types' results in statements", Js,
       "interface I { f: () => {a: number}\n g: () => {b?: T} }\n"
       "type F = () => {a: number}\nk = () => {a: for (;;) {}}\n",
       "interface I {\n  f: () => {a: number}\n  g: () => {b?: T}\n}\n"
       "type F = () => {a: number}\nk = () => {\n  a: for (;;) {}\n}\n"},
      {"object types as function types' results, braces spaced", MozillaJs,
       "function f(g: () => {a: number}) {}\n",
       "function f(g: () => { a: number }) {}\n"},
      // No line break after these modifiers: the name would start a
      // statement of its own in the next run.
      {"override and declare stay with the name", GnuJs,
       "class A { override foo(): void {} public override bar() {} "
       "declare baz: number; }\n",
       "class A\n{\n  override foo(): void {}\n  public override bar() {}\n"
       "  declare baz: number;\n}\n"},
      {"accessor stays with the name", Narrow,
       "class A { accessor someVeryLongFieldNameHere = 1; static accessor y"
       " = 2; }\n",
       "class A {\n  accessor someVeryLongFieldNameHere =\n      1;\n"
       "  static accessor y = 2;\n}\n"},
      {"a class extending a call", Js,
       "class A extends mixin(B, C) { m() {} }\n"
       "x = class extends a.b(c)(d) { m() {} };\n",
       "class A extends mixin(B, C) {\n  m() {}\n}\n"
       "x = class extends a.b(c)(d) {\n  m() {}\n};\n"},
      // A class expression's body holds members as a declaration's does.
      {"members of a class expression in a call", Js,
       "foo(class { * g() {} static async * h() {} @dec() class() {} });\n"
       "foo(class extends B { *g() {} });\n",
       "foo(class {\n  *g() {}\n  static async *h() {}\n  @dec()\n"
       "  class() {\n  }\n});\nfoo(class extends B {\n  *g() {}\n});\n"},
      // Likewise as an item of an array or object literal; `class:` there
      // is a property name.
      {"members of a class expression in a literal", Js,
       "x = [class { *g() {} }];\ny = {a: class { *g() {} }, class: 1};\n",
       "x = [class {\n  *g() {}\n}];\ny = {\n  a: class {\n    *g() {}\n  },\n"
       "  class: 1\n};\n"},
      // Type arguments do not hide the body: it is the heading's first
      // brace outside its brackets, not a braced list, and the statement
      // after the call keeps its own line.
      {"members of a generic class expression", Js,
       "foo(class A<T> extends B<T> { *g() {} });\nlet y = 1;\n"
       "x = [class<T> { *g() {} }];\n"
       "y = {a: class<T> { *g() {} }, class<T>(v) { return v; }};\n"
       "new (class A<T> {})();\nx = class<T> { m() {} };\n",
       "foo(class A<T> extends B<T> {\n  *g() {}\n});\nlet y = 1;\n"
       "x = [class<T> {\n  *g() {}\n}];\n"
       "y = {\n  a: class<T> {\n    *g() {}\n  },\n  class<T>(v) {\n"
       "    return v;\n  }\n};\nnew (class A<T> {})();\n"
       "x = class<T> {\n  m() {}\n};\n"},
      {"type literals in a generic class heading", Js,
       "f(class A<T extends {a: number; b: string}> implements I<{c: T}> {"
       " *g() {} });\nclass B<T> extends C<T> { *g() {} }\n"
       "[1, 2].forEach(h);\n",
       "f(class A<T extends {a: number; b: string}> implements I<{c: T}> {\n"
       "  *g() {}\n});\nclass B<T> extends C<T> {\n  *g() {}\n}\n"
       "[1, 2].forEach(h);\n"},
      // `@a.b.c(x)` breaks and spaces as `@abcde(x)` does: never inside
      // the name.
      {"a dotted decorator is one word", Js,
       "@a.b({selector: 'app-root', templateUrl: './app.component.html'})"
       " class C {}\nclass D { @a.b.c(someFunctionWithAVeryLongName("
       "argumentOne, argumentTwo), anotherArgument) y; }\n",
       "@a.b({selector: 'app-root', templateUrl: './app.component.html'})\n"
       "class C {\n}\nclass D {\n  @a.b.c(\n"
       "      someFunctionWithAVeryLongName(argumentOne, argumentTwo), "
       "anotherArgument)\n  y;\n}\n"},
      {"a dotted decorator is spaced as a plain one", GnuJs,
       "@a.b(1) @c.d(2) class C extends D {}\n@ab(1) class E {}\n",
       "@a.b (1) @c.d (2) class C extends D\n{\n}\n@ab (1) class E\n{\n}\n"},
      // A name that runs past the limit must break before a period: the
      // line is still laid out, not left as it came.
      {"a dotted decorator past the limit breaks before a period", Narrow,
       "class C { @aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.b()  x  =  1; "
       "m(@aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.b  y) {} }\n",
       "class C {\n  @aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n      .b()\n"
       "      x = 1;\n  m(@aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n        .b y) {}\n"
       "}\n"},
  });
}

// An annotation or decorator name is one word however it is spelled: with
// periods, keywords or type arguments it breaks and spaces as a plain one,
// and the declaration after it is laid out as after a plain one.
TEST(StyleOptionGoldenTest, AnnotationNames) {
  FormatStyle Java = getChromiumStyle(FormatStyle::LanguageKind::Java);
  FormatStyle JavaOperatorsFirst = with([](FormatStyle &S) {
    S.Language = FormatStyle::LanguageKind::Java;
    S.BreakBeforeBinaryOperators = FormatStyle::BinaryOperatorStyle::All;
    S.BreakAfterJavaFieldAnnotations = true;
  });
  FormatStyle Js = getGoogleStyle(FormatStyle::LanguageKind::JavaScript);
  FormatStyle NarrowJs = Js;
  NarrowJs.ColumnLimit = 20;
  FormatStyle GnuJs = getGNUStyle();
  GnuJs.Language = FormatStyle::LanguageKind::JavaScript;
  FormatStyle NarrowGnuJs = GnuJs;
  NarrowGnuJs.ColumnLimit = 20;
  checkGolden({
      // The periods are no member accesses that would hold the declaration
      // as one operand: nothing forces a break before its "=".
      {"a dotted name before an initialized field", JavaOperatorsFirst,
       "class C { @a.b(1) int name = 1; }\n",
       "class C {\n  @a.b(1)\n  int name = 1;\n}\n"},
      {"a dotted decorator before a typed field", NarrowGnuJs,
       "class C { @a.b(1) name: Type = 1; @a(1) other: Type = 1; }\n",
       "class C\n{\n  @a.b (1)\n  name: Type = 1;\n  @a (1)\n"
       "  other: Type = 1;\n}\n"},
      // A decorator's arguments are spaced as a call's (here GNU's space
      // before every parenthesis), in a class body as at the top level; a
      // method's name keeps its parenthesis.
      {"a space before a decorator's arguments", GnuJs,
       "@b(2)\nclass B {\n  @a(1) x = 1;\n  @c.d(3)\n  m() {}\n}\n",
       "@b (2) class B\n{\n  @a (1) x = 1;\n  @c.d (3) m() {}\n}\n"},
      {"type arguments: an annotation", Java, "class C { @abc<T>(1) int x; }\n",
       "class C {\n    @abc<T>(1)\n    int x;\n}\n"},
      // A generic method's type parameters are no part of the annotation
      // before it.
      {"type parameters after an annotation", Java,
       "class C { @Override <T> void f() {} @Override public <T> T g() {} }\n",
       "class C {\n    @Override\n    <T> void f() {}\n    @Override\n"
       "    public <T> T g() {}\n}\n"},
      {"type arguments: a decorator", NarrowJs,
       "class C { @abc<T>(1) someLongName = 1; }\n",
       "class C {\n  @abc<T>(1)\n  someLongName = 1;\n}\n"},
      // Too long for the line, it breaks inside its type arguments.
      {"type arguments past the limit", NarrowJs,
       "class C { @abcdefghijklmnop<Tttttt>(1) x = 1; }\n",
       "class C {\n  @abcdefghijklmnop<\n      Tttttt>(1)\n  x = 1;\n}\n"},
      {"keywords: annotations", Java,
       "class C { @default.x int y; @a.long int z; }\n",
       "class C {\n    @default.x\n    int y;\n    @a.long\n    int z;\n}\n"},
      {"keywords: a decorator", Js, "class C { @default.x y = 2; }\n",
       "class C {\n  @default.x y = 2;\n}\n"},
      // Java and JavaScript have no at-keywords: these words name
      // annotations, and `@interface` declares one, as `interface` does.
      {"at-keyword words: annotations", Java,
       "class C { @optional int x; @end int w; @interface E { int w(); } "
       "void m() {} }\n",
       "class C {\n    @optional\n    int x;\n    @end\n    int w;\n"
       "    @interface E {\n        int w();\n    }\n    void m() {}\n}\n"},
      {"at-keyword words: decorators", Js,
       "class C { @optional() private x: number; @end y = 1; }\n",
       "class C {\n  @optional() private x: number;\n  @end y = 1;\n}\n"},
      // A record's body is not joined to its heading after modifiers
      // either.
      {"records after modifiers", Java,
       "public interface A { int v(); }\n@interface B { int v(); }\n"
       "public static final class C { int v; }\n",
       "public interface A {\n    int v();\n}\n@interface B {\n    int "
       "v();\n}\n"
       "public static final class C {\n    int v;\n}\n"},
  });
}

TEST(StyleOptionGoldenTest, JavaScriptNullishAndOptionalChaining) {
  // `??` is spaced and broken like `||`, `?.` like `.`, and `??=`, `||=`,
  // `&&=` like the other compound assignments.
  FormatStyle Js = getGoogleStyle(FormatStyle::LanguageKind::JavaScript);
  checkGolden({
      {"the operators stay whole", Js,
       "const a=b?.c?\?d;\nconst e = f ?.[0] ?\? g?.(1);\n"
       "x?\?=3;\ny||=z&&=w;\n",
       "const a = b?.c ?\? d;\nconst e = f?.[0] ?\? g?.(1);\n"
       "x ?\?= 3;\ny ||= z &&= w;\n"},
      {"a question mark before .5 is a conditional", Js, "const q = a?.5:1;\n",
       "const q = a ? .5 : 1;\n"},
      {"type annotations and non-null assertions", Js,
       "interface I { x?: T; }\nconst v = a?.b!;\nconst w = x!?.y;\n"
       "let u: T = x! ?\? y;\n",
       "interface I {\n  x?: T;\n}\nconst v = a?.b!;\nconst w = x!?.y;\n"
       "let u: T = x! ?\? y;\n"},
      {"long lines break after ?? and before ?.", Js,
       "const fallback = firstCandidateValue ?\? secondCandidateValue ?\? "
       "thirdCandidateValue ?\? lastResort;\n"
       "const r = someObject?.method(argumentNumberOne)?.another("
       "argumentNumberTwo)?.third(argumentThree);\n"
       "someVeryLongVariableName.withAProperty ?\?= "
       "computeTheDefaultValueForThis(argumentOne, argumentTwo);\n",
       "const fallback = firstCandidateValue ?\? secondCandidateValue ?\?\n"
       "    thirdCandidateValue ?\? lastResort;\n"
       "const r = someObject?.method(argumentNumberOne)\n"
       "              ?.another(argumentNumberTwo)\n"
       "              ?.third(argumentThree);\n"
       "someVeryLongVariableName.withAProperty ?\?=\n"
       "    computeTheDefaultValueForThis(argumentOne, argumentTwo);\n"},
  });
}

TEST(StyleOptionGoldenTest, JavaScriptImportExpressions) {
  // `import(...)` and `import.meta` start ordinary statements: indented with
  // their block, and a function among the arguments is a block of its own.
  // Import declarations stay at column 0.
  FormatStyle Js = getGoogleStyle(FormatStyle::LanguageKind::JavaScript);
  checkGolden({
      {"dynamic imports in nested blocks", Js,
       "function f() {\nimport(\"n\");\nif (x) {\nimport(\"y\").then(g);"
       "\n}\n}\n",
       "function f() {\n  import('n');\n  if (x) {\n"
       "    import('y').then(g);\n  }\n}\n"},
      {"import.meta and a commented import call in a block", Js,
       "function f() {\nimport.meta.url;\nconst u = import.meta.url;\n"
       "import /* c */ ('q');\n}\n",
       "function f() {\n  import.meta.url;\n  const u = import.meta.url;\n"
       "  import /* c */ ('q');\n}\n"},
      {"a callback passed to a dynamic import", Js,
       "function f() { import('z').then(function(m) { m.run(); a = 1; }); }\n",
       "function f() {\n  import('z').then(function(m) {\n    m.run();\n"
       "    a = 1;\n  });\n}\n"},
      {"top level beside import declarations", Js,
       "import {a} from 'b';\nimport * as c from 'd';\nimport('x');\n"
       "import.meta.url;\nconst m = await import('./m.js');\n",
       "import {a} from 'b';\nimport * as c from 'd';\nimport('x');\n"
       "import.meta.url;\nconst m = await import('./m.js');\n"},
  });
}

TEST(StyleOptionGoldenTest, Indentation) {
  FormatStyle Offset1 =
      with([](FormatStyle &S) { S.AccessModifierOffset = 1; });
  FormatStyle OffsetTooFar =
      with([](FormatStyle &S) { S.AccessModifierOffset = -5; });
  FormatStyle CaseLabels =
      with([](FormatStyle &S) { S.IndentCaseLabels = true; });
  FormatStyle Inner = with([](FormatStyle &S) {
    S.NamespaceIndentation = FormatStyle::NamespaceIndentStyle::Inner;
    S.FixNamespaceComments = false;
  });
  FormatStyle All = with([](FormatStyle &S) {
    S.NamespaceIndentation = FormatStyle::NamespaceIndentStyle::All;
    S.FixNamespaceComments = false;
  });
  FormatStyle WrappedNames =
      with([](FormatStyle &S) { S.IndentWrappedFunctionNames = true; });
  FormatStyle NoLeadingEmpty = with([](FormatStyle &S) {
    S.KeepEmptyLinesAtTheStartOfBlocks = false;
    S.MaxEmptyLinesToKeep = 2;
    S.FixNamespaceComments = false;
  });
  const char *Record = "class A {\npublic:\n  int a;\n};\n";
  const char *Switch = "void f() {\n  switch (x) {\n  case 1: {\n    g();\n"
                       "    break;\n  }\n  default:\n    k();\n  }\n}\n";
  const char *Nested = "namespace A {\nnamespace B {\nint a;\n}\n}\n";
  const char *LongDecl =
      "LoooooooooooooooooooooooooooooooooooooooooooongReturnType "
      "LoooooooooooooooooooooongFunction(int a);\n";
  checkGolden({
      {"access specifier moved right", Offset1, Record,
       "class A {\n   public:\n  int a;\n};\n"},
      {"an offset left of column 0 is not applied", OffsetTooFar, Record,
       "class A {\n  public:\n  int a;\n};\n"},
      {"case labels indented inside the switch", CaseLabels, Switch,
       "void f() {\n  switch (x) {\n    case 1: {\n      g();\n      break;\n"
       "    }\n    default:\n      k();\n  }\n}\n"},
      {"Inner indents only nested namespaces", Inner, Nested,
       "namespace A {\nnamespace B {\n  int a;\n}\n}\n"},
      {"All indents every namespace", All, Nested,
       "namespace A {\n  namespace B {\n    int a;\n  }\n}\n"},
      {"wrapped function name indented", WrappedNames, LongDecl,
       "LoooooooooooooooooooooooooooooooooooooooooooongReturnType\n"
       "    LoooooooooooooooooooooongFunction(int a);\n"},
      {"wrapped function name not indented", getOVRAStyle(), LongDecl,
       "LoooooooooooooooooooooooooooooooooooooooooooongReturnType\n"
       "LoooooooooooooooooooooongFunction(int a);\n"},
      // Namespace and extern bodies keep their leading empty line.
      {"leading empty lines dropped in blocks", NoLeadingEmpty,
       "void f() {\n\n\n  g();\n\n\n\n  h();\n}\nnamespace N {\n\nint a;\n}\n"
       "extern \"C\" {\n\nint b;\n}\nclass A {\n\n  int a;\n};\n",
       "void f() {\n  g();\n\n\n  h();\n}\nnamespace N {\n\nint a;\n}\n"
       "extern \"C\" {\n\nint b;\n}\nclass A {\n  int a;\n};\n"},
  });
}

TEST(StyleOptionGoldenTest, ReturnTypeBreaks) {
  using RT = FormatStyle::ReturnTypeBreakingStyle;
  auto breaking = [](RT Value) {
    return with(
        [Value](FormatStyle &S) { S.AlwaysBreakAfterReturnType = Value; });
  };
  const char *Input = "int f();\nint g() { return 1; }\nclass A {\n  int h();\n"
                      "  int k() { return 1; }\n};\n";
  checkGolden({
      {"All", breaking(RT::All), Input,
       "int\nf();\nint\ng() {\n  return 1;\n}\nclass A {\n  int\n  h();\n"
       "  int\n  k() {\n    return 1;\n  }\n};\n"},
      {"TopLevel", breaking(RT::TopLevel), Input,
       "int\nf();\nint\ng() {\n  return 1;\n}\nclass A {\n  int h();\n"
       "  int k() { return 1; }\n};\n"},
      {"AllDefinitions", breaking(RT::AllDefinitions), Input,
       "int f();\nint\ng() {\n  return 1;\n}\nclass A {\n  int h();\n"
       "  int\n  k() {\n    return 1;\n  }\n};\n"},
      {"TopLevelDefinitions", breaking(RT::TopLevelDefinitions), Input,
       "int f();\nint\ng() {\n  return 1;\n}\nclass A {\n  int h();\n"
       "  int k() { return 1; }\n};\n"},
      {"cheap return-type line",
       with([](FormatStyle &S) { S.PenaltyReturnTypeOnItsOwnLine = 0; }),
       "LooooooooooooooooongReturnType "
       "LooooooooooooooooooooooongFunction(int aaaaaaaaa, int b);\n",
       "LooooooooooooooooongReturnType\n"
       "LooooooooooooooooooooooongFunction(int aaaaaaaaa, int b);\n"},
  });
}

TEST(StyleOptionGoldenTest, InitializerAndBaseLists) {
  using CI = FormatStyle::ConstructorInitializerBreakingStyle;
  const char *Input =
      "class A {\n  Aaaaaaaaaaaaaa() : aaaaaaaaaaaaaaa(1), "
      "bbbbbbbbbbbbbbbbbbbbbbbb(2), ccccccccccccccccccccc(3) {}\n"
      "  B() : a(1), b(2) {}\n};\n";
  checkGolden({
      {"BeforeComma breaks even a list that fits", with([](FormatStyle &S) {
         S.BreakConstructorInitializers = CI::BeforeComma;
       }),
       Input,
       "class A {\n  Aaaaaaaaaaaaaa()\n      : aaaaaaaaaaaaaaa(1)\n"
       "      , bbbbbbbbbbbbbbbbbbbbbbbb(2)\n      , ccccccccccccccccccccc(3) "
       "{}\n"
       "  B()\n      : a(1)\n      , b(2) {}\n};\n"},
      {"AfterColon keeps the colon on the signature line",
       with([](FormatStyle &S) {
         S.BreakConstructorInitializers = CI::AfterColon;
       }),
       Input,
       "class A {\n  Aaaaaaaaaaaaaa() :\n"
       "      aaaaaaaaaaaaaaa(1), bbbbbbbbbbbbbbbbbbbbbbbb(2),\n"
       "      ccccccccccccccccccccc(3) {}\n  B() : a(1), b(2) {}\n};\n"},
      {"one per line with a wider initializer indent", with([](FormatStyle &S) {
         S.ConstructorInitializerAllOnOneLineOrOnePerLine = true;
         S.ConstructorInitializerIndentWidth = 6;
       }),
       Input,
       "class A {\n  Aaaaaaaaaaaaaa()\n        : aaaaaaaaaaaaaaa(1),\n"
       "          bbbbbbbbbbbbbbbbbbbbbbbb(2),\n          "
       "ccccccccccccccccccccc(3) {}\n"
       "  B() : a(1), b(2) {}\n};\n"},
      {"inheritance comma starts the line even when the list fits",
       with([](FormatStyle &S) { S.BreakBeforeInheritanceComma = true; }),
       "class D : public E, public F {};\n",
       "class D\n    : public E\n    , public F {};\n"},
  });
}

TEST(StyleOptionGoldenTest, OperatorsAndParameters) {
  using BO = FormatStyle::BinaryOperatorStyle;
  const char *Sum =
      "int x = aaaaaaaaaaaaaaaaaaaaaaaaa + "
      "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb + cccccccccccccccccccccccc;\n";
  const char *Assign =
      "void f() {\n  aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa = "
      "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb + cccccccccccccccccccccccc;\n}\n";
  const char *Params = "void ffffffffffffffffffffff(int parameterone, int "
                       "parametertwo, int parameterthree, int four);\n";
  checkGolden({
      {"operands not aligned",
       with([](FormatStyle &S) { S.AlignOperands = false; }), Sum,
       "int x = aaaaaaaaaaaaaaaaaaaaaaaaa + "
       "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb +\n"
       "    cccccccccccccccccccccccc;\n"},
      {"operator starts the line, aligned with the first operand",
       with([](FormatStyle &S) { S.BreakBeforeBinaryOperators = BO::All; }),
       Sum,
       "int x = aaaaaaaaaaaaaaaaaaaaaaaaa + "
       "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb\n"
       "        + cccccccccccccccccccccccc;\n"},
      {"All also moves an assignment",
       with([](FormatStyle &S) { S.BreakBeforeBinaryOperators = BO::All; }),
       Assign,
       "void f() {\n  aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n"
       "      = bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb + "
       "cccccccccccccccccccccccc;\n}\n"},
      {"NonAssignment keeps the assignment at the line end",
       with([](FormatStyle &S) {
         S.BreakBeforeBinaryOperators = BO::NonAssignment;
       }),
       Assign,
       "void f() {\n  aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa =\n"
       "      bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb + "
       "cccccccccccccccccccccccc;\n}\n"},
      {"ternary operators end the line",
       with([](FormatStyle &S) { S.BreakBeforeTernaryOperators = false; }),
       "int x = aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa ? "
       "bbbbbbbbbbbbbbbbbbbbbbbbbbbbb : "
       "ccccccccccccccccccccccc;\n",
       "int x = aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa ? "
       "bbbbbbbbbbbbbbbbbbbbbbbbbbbbb :\n"
       "                                           ccccccccccccccccccccccc;\n"},
      {"parameters never all on the next line, one per line",
       with([](FormatStyle &S) {
         S.BinPackParameters = false;
         S.AllowAllParametersOfDeclarationOnNextLine = false;
       }),
       Params,
       "void ffffffffffffffffffffff(int parameterone,\n"
       "                            int parametertwo,\n"
       "                            int parameterthree,\n"
       "                            int four);\n"},
  });
}

TEST(StyleOptionGoldenTest, AlignmentWithTabsAndBackslashes) {
  using EN = FormatStyle::EscapedNewlineAlignmentStyle;
  const char *Macro = "#define A(x) \\\n  int x; \\\n  long yyyyyyyy;\n";
  FormatStyle Tabs = with([](FormatStyle &S) {
    S.UseTab = FormatStyle::UseTabStyle::Always;
    S.IndentWidth = 4;
    S.TabWidth = 4;
  });
  FormatStyle HashTabs = with([](FormatStyle &S) {
    S.UseTab = FormatStyle::UseTabStyle::Always;
    S.IndentWidth = 4;
    S.IndentPPDirectives = FormatStyle::DirectiveIndentStyle::AfterHash;
  });
  // The comment's tabs reach the next tab stop from where it stands: the
  // line ends at column 22 (18 bytes), whatever the indentation is made of.
  const char *TabComment = "#define M(a) \\\n\tf(a); /*\tx\t*/ \\\n\tg(a)\n";
  auto TabsIn = [](FormatStyle::UseTabStyle Use, EN Align, unsigned Limit) {
    return with([=](FormatStyle &S) {
      S.ColumnLimit = Limit;
      S.IndentWidth = 4;
      S.TabWidth = 4;
      S.UseTab = Use;
      S.AlignEscapedNewlines = Align;
      S.ReflowComments = false;
    });
  };
  using UT = FormatStyle::UseTabStyle;
  std::vector<GoldenCase> Cases;
  for (UT Use : {UT::Never, UT::ForIndentation,
                 UT::ForContinuationAndIndentation, UT::Always}) {
    const std::string Indent = Use == UT::Never ? "    " : "\t";
    Cases.push_back({"tab comment in a directive, backslashes left",
                     TabsIn(Use, EN::Left, 30), TabComment,
                     "#define M(a)           \\\n" + Indent +
                         "f(a); /*\tx\t*/ \\\n" + Indent + "g(a)\n"});
    Cases.push_back({"tab comment in a directive, backslashes right",
                     TabsIn(Use, EN::Right, 30), TabComment,
                     "#define M(a)                 \\\n" + Indent +
                         "f(a); /*\tx\t*/       \\\n" + Indent + "g(a)\n"});
  }
  // Over the limit, the line's real end sets the column of every backslash.
  Cases.push_back({"tab comment over the limit, backslashes right",
                   TabsIn(UT::Always, EN::Right, 20), TabComment,
                   "#define M(a)           \\\n\tf(a); /*\tx\t*/ \\\n"
                   "\tg(a)\n"});
  checkGolden(Cases);
  checkGolden({
      {"backslashes left-aligned after the longest escaped line",
       with([](FormatStyle &S) { S.AlignEscapedNewlines = EN::Left; }), Macro,
       "#define A(x) \\\n  int x;     \\\n  long yyyyyyyy;\n"},
      {"backslashes not aligned",
       with([](FormatStyle &S) { S.AlignEscapedNewlines = EN::DontAlign; }),
       Macro, "#define A(x) \\\n  int x; \\\n  long yyyyyyyy;\n"},
      // A tab is used before a trailing comment only when a whole tab
      // follows it.
      {"comment alignment filled with tabs", Tabs,
       "void f() {\n  int a; // c\n  int bbbbbbbbb; // d\n}\n",
       "void f() {\n\tint a;\t\t   // c\n\tint bbbbbbbbb; // d\n}\n"},
      {"directive indent after the hash with tabs", HashTabs,
       "#if B\n#if C\n#define D\n#endif\n#endif\n",
       "#if B\n#    if C\n#\tdefine D\n#    endif\n#endif\n"},
      // A kept line break inside an include still needs its backslash:
      // without it the directive would end before its file name.
      {"kept line break in an include", with([](FormatStyle &S) {
         S.ColumnLimit = 0;
         S.AlignEscapedNewlines = EN::DontAlign;
       }),
       "#include \\\n\"x.h\"\n", "#include \\\n    \"x.h\"\n"},
      // The directive ends at the plain newline; the backslash-newline
      // after it belongs to the next line, which stays out of it.
      {"backslash-newline after the end of a directive", getOVRAStyle(),
       "#define X 1\n\\\n  int a;\n", "#define X 1\n\nint a;\n"},
      {"a line without an equals sign ends the aligned run",
       with([](FormatStyle &S) { S.AlignConsecutiveAssignments = true; }),
       "int a = 1;\nint bbbb = 2;\nx += 4;\nyy = 5;\nint c = 6;\n",
       "int a    = 1;\nint bbbb = 2;\nx += 4;\nyy    = 5;\nint c = 6;\n"},
  });
}

TEST(StyleOptionGoldenTest, Spacing) {
  using SBP = FormatStyle::SpaceBeforeParensOptions;
  const char *Input = "void f() {\n  g(x, (int)y, z[1], v<int>(), {1});\n"
                      "  auto l = [](int q) { return q; };\n  T<U<int>> t;\n}\n"
                      "#define M(x) (x)\n";
  auto body = [](const char *Head, const char *Call, const char *Lambda,
                 const char *Decl, const char *Define) {
    return std::string(Head) + " {\n  " + Call + "\n  " + Lambda + "\n  " +
           Decl + "\n}\n" + Define + "\n";
  };
  struct SpacingCase {
    const char *Name;
    FormatStyle Style;
    std::string Expected;
  };
  std::vector<SpacingCase> Cases = {
      {"space after a C cast",
       with([](FormatStyle &S) { S.SpaceAfterCStyleCast = true; }),
       body("void f()", "g(x, (int) y, z[1], v<int>(), {1});",
            "auto l = [](int q) { return q; };", "T<U<int>> t;",
            "#define M(x) (x)")},
      {"no space before assignments",
       with([](FormatStyle &S) { S.SpaceBeforeAssignmentOperators = false; }),
       body("void f()", "g(x, (int)y, z[1], v<int>(), {1});",
            "auto l= [](int q) { return q; };", "T<U<int>> t;",
            "#define M(x) (x)")},
      // Never before a call's parenthesis in a directive, whatever the option.
      {"space before every call's parenthesis",
       with([](FormatStyle &S) { S.SpaceBeforeParens = SBP::Always; }),
       body("void f ()", "g (x, (int)y, z[1], v<int> (), {1});",
            "auto l = [](int q) { return q; };", "T<U<int>> t;",
            "#define M(x) (x)")},
      {"space inside empty parentheses",
       with([](FormatStyle &S) { S.SpaceInEmptyParentheses = true; }),
       body("void f( )", "g(x, (int)y, z[1], v<int>( ), {1});",
            "auto l = [](int q) { return q; };", "T<U<int>> t;",
            "#define M(x) (x)")},
      {"spaces inside angles",
       with([](FormatStyle &S) { S.SpacesInAngles = true; }),
       body("void f()", "g(x, (int)y, z[1], v< int >(), {1});",
            "auto l = [](int q) { return q; };", "T< U< int > > t;",
            "#define M(x) (x)")},
      {"spaces inside cast parentheses",
       with([](FormatStyle &S) { S.SpacesInCStyleCastParentheses = true; }),
       body("void f()", "g(x, ( int )y, z[1], v<int>(), {1});",
            "auto l = [](int q) { return q; };", "T<U<int>> t;",
            "#define M(x) (x)")},
      {"spaces inside parentheses but not casts or empty ones",
       with([](FormatStyle &S) { S.SpacesInParentheses = true; }),
       body("void f()", "g( x, (int)y, z[1], v<int>(), {1} );",
            "auto l = []( int q ) { return q; };", "T<U<int>> t;",
            "#define M( x ) ( x )")},
      {"spaces inside subscripts",
       with([](FormatStyle &S) { S.SpacesInSquareBrackets = true; }),
       body("void f()", "g(x, (int)y, z[ 1 ], v<int>(), {1});",
            "auto l = [](int q) { return q; };", "T<U<int>> t;",
            "#define M(x) (x)")},
  };
  for (const SpacingCase &C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(C.Expected, format(Input, C.Style));
    EXPECT_EQ(C.Expected, format(C.Expected, C.Style));
  }
}

} // namespace
