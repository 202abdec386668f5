#!/usr/bin/env python3
"""Writes inputs of deep, mixed nesting in one statement: lambdas, blocks,
braced lists, calls and brackets inside each other, for measuring the layout
search. Not a test; the same seed always gives the same files.

  utils/gen-deep-nesting.py OUTDIR [COUNT] [SEED]

Each case is OUTDIR/gNN.cpp or gNN.js (1-8 KB) with OUTDIR/gNN.style, the
style to format it in (-style=$(cat gNN.style)).
"""

import os
import random
import sys

STYLES = ["OVRA", "Google", "Chromium", "Mozilla", "WebKit", "GNU"]
LIMITS = [0, 40, 60, 80, 100, 120]


class Gen:
    def __init__(self, rng, js):
        self.rng = rng
        self.js = js
        self.names = 0

    def name(self):
        self.names += 1
        return self.rng.choice(["a", "bb", "value", "x", "item", "ctx",
                                "result"]) + str(self.names % 97)

    def lambda_head(self):
        if self.js:
            return self.rng.choice(["function(%s) " % self.name(),
                                    "(%s) => " % self.name(), "() => "])
        return self.rng.choice(["[&](int %s) " % self.name(), "[=] ",
                                "[this, %s](auto &&v) " % self.name(),
                                "[]() -> int "])

    def expr(self, depth, budget):
        """An expression nesting at most depth levels; budget[0] counts down
        bytes still to write."""
        if depth <= 0 or budget[0] <= 0:
            return self.name()
        kind = self.rng.randrange(9)
        inner = lambda: self.expr(depth - 1, budget)
        budget[0] -= 8
        if kind == 0:  # a call with several arguments
            args = [inner() for _ in range(self.rng.randint(1, 3))]
            return "%s(%s)" % (self.name(), ", ".join(args))
        if kind == 1:  # brackets
            return "%s[%s]" % (self.name(), inner())
        if kind == 2:  # a braced list
            items = [inner() for _ in range(self.rng.randint(1, 3))]
            return "{%s}" % ", ".join(items)
        if kind == 3:  # a lambda whose body is a block of statements
            return self.lambda_head() + "{\n" + self.block(depth - 1, budget) \
                + "}"
        if kind == 4:  # parentheses and an operator
            return "(%s %s %s)" % (inner(), self.rng.choice("+-*&|"), inner())
        if kind == 5:  # a template argument or a JavaScript object
            if self.js:
                return "{%s: %s}" % (self.name(), inner())
            return "%s<%s>(%s)" % (self.name(), self.rng.choice(
                ["int", "T", "std::vector<int>"]), inner())
        if kind == 6:  # a member chain
            return "%s.%s(%s).%s" % (self.name(), self.name(), inner(),
                                     self.name())
        if kind == 7:  # a conditional
            return "%s ? %s : %s" % (self.name(), inner(), inner())
        return "%s(%s)" % (self.name(), inner())

    def block(self, depth, budget):
        out = []
        for _ in range(self.rng.randint(1, 3)):
            kind = self.rng.randrange(5)
            if kind == 0:
                out.append("if (%s) {\n%s}\n" % (self.expr(2, budget),
                                                 self.block(depth - 1, budget)))
            elif kind == 1 and not self.js:
                out.append("int %s = %s;\n" % (self.name(),
                                               self.expr(depth - 1, budget)))
            elif kind == 2:
                out.append("return %s;\n" % self.expr(depth - 1, budget))
            else:
                out.append("%s;\n" % self.expr(depth - 1, budget))
            if budget[0] <= 0:
                break
        return "".join(out)


def case(rng, index):
    js = rng.random() < 0.25
    size = rng.randint(1024, 8192)
    depth = rng.randint(8, 40)
    g = Gen(rng, js)
    parts = []
    # The budget undercounts what a node writes: parts past the size are
    # dropped, and a first part that is too long is tried again.
    while sum(map(len, parts)) < size:
        budget = [(size - sum(map(len, parts))) // 3]
        part = g.expr(depth, budget)
        if sum(map(len, parts)) + len(part) > 8192:
            if parts:
                break
            continue
        parts.append(part)
    stmt = "x = " + " + ".join(parts) + ";\n"
    if js:
        text = "function outer() {\n  " + stmt + "}\n"
    else:
        text = "void outer() {\n  " + stmt + "}\n"
    style = rng.choice(STYLES)
    limit = rng.choice(LIMITS)
    spec = "{BasedOnStyle: %s, ColumnLimit: %d}" % (style, limit)
    return text, ("js" if js else "cpp"), spec


def main():
    out = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 40
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    rng = random.Random(seed)
    os.makedirs(out, exist_ok=True)
    for i in range(count):
        text, ext, spec = case(rng, i)
        with open(os.path.join(out, "g%02d.%s" % (i, ext)), "w") as f:
            f.write(text)
        with open(os.path.join(out, "g%02d.style" % i), "w") as f:
            f.write(spec + "\n")


if __name__ == "__main__":
    main()
