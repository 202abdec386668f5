// Hand-built pretokenized data for tests.

#ifndef TRESK_TESTS_PREPROCESSOR_PTHBUILDER_H
#define TRESK_TESTS_PREPROCESSOR_PTHBUILDER_H

#include "Basic/TokenKinds.h"
#include "Lexer/Token.h"
#include "Preprocessor/PTHLexer.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace tresk {

/// Writes pretokenized data for a few small files. The source texts use
/// identifiers, decimal numbers, plain string literals and the punctuators
/// # ( ) + = ; only; the builder lexes them itself.
class PTHBuilder {
public:
  struct File {
    std::string name;
    std::string text;
  };
  std::vector<File> files;
  // Must be a power of two: build() picks a bucket by masking the name's hash with bucketCount -
  // 1, so 4 keeps the low two bits and 1 puts every name in one bucket.
  unsigned bucketCount = 4;

  // Filled by build(). The offsets in layout, tokenOffsets and conditionalOffsets index into this
  // string, so a test can patch it afterwards through set32().
  std::string data;
  PTHManager::Layout layout;
  /// Where each file's records and conditional table start.
  std::vector<uint32_t> tokenOffsets, conditionalOffsets;

  // Can be called again after files changes, as all output and the identifier numbering start
  // over.
  void build() {
    data.assign(4, '\0'); // offset 0 stays unused
    layout = PTHManager::Layout();
    identifierIds.clear();
    identifierNames.clear();
    tokenOffsets.clear();
    conditionalOffsets.clear();

    // Literal spellings first: payloads are offsets from here.
    layout.spellingBaseOffset = uint32_t(data.size());
    // All files are lexed before anything else is appended. lex() writes literal spellings
    // straight into data, so they stay together, and the identifier table below needs the names
    // from every file.
    std::vector<std::vector<Rec>> Records;
    for (const File &F : files)
      Records.push_back(lex(F.text));

    // Identifier spellings and their offset table.
    std::vector<uint32_t> IdOffsets;
    for (const std::string &Name : identifierNames) {
      // The length counts the trailing NUL, and the offset recorded next points past the length at
      // the first character: "x" is stored as 2, 'x', NUL.
      put16(uint16_t(Name.size() + 1));
      IdOffsets.push_back(uint32_t(data.size()));
      data += Name;
      data += '\0';
    }
    layout.identifierOffsetsOffset = uint32_t(data.size());
    layout.identifierCount = uint32_t(IdOffsets.size());
    for (uint32_t O : IdOffsets)
      put32(O);

    for (const std::vector<Rec> &Recs : Records) {
      tokenOffsets.push_back(uint32_t(data.size()));
      for (const Rec &R : Recs) {
        // The first word holds the kind in bits 0 to 7, the flags in 8 to 15 and the length in 16
        // to 31. With payload and offset a record takes 12 bytes.
        put32(uint32_t(R.kind) | uint32_t(R.flags) << 8 |
              uint32_t(R.length) << 16);
        put32(R.payload);
        put32(R.offset);
      }
      // The jump table directly follows the file's eof record, which therefore starts 12 bytes
      // before this offset.
      conditionalOffsets.push_back(uint32_t(data.size()));
      writeJumpTable(Recs);
    }

    // The per-file table; bucket offsets are from the start of the data.
    layout.tableBaseOffset = 0;
    std::vector<std::vector<size_t>> Buckets(bucketCount);
    for (size_t I = 0; I != files.size(); ++I)
      Buckets[PTHManager::hashFileName(files[I].name) & (bucketCount - 1)]
          .push_back(I);
    std::vector<uint32_t> BucketOffsets(bucketCount, 0);
    for (unsigned B = 0; B != bucketCount; ++B) {
      // An empty bucket keeps offset 0, which can't be confused with a real one because of the
      // unused bytes at the front.
      if (Buckets[B].empty())
        continue;
      BucketOffsets[B] = uint32_t(data.size());
      put16(uint16_t(Buckets[B].size()));
      for (size_t I : Buckets[B]) {
        put32(PTHManager::hashFileName(files[I].name));
        // The name's size plus two covers the byte before the name and the NUL after it: 8 for
        // "/pth.h".
        put16(uint16_t(files[I].name.size() + 2));
        data += char(8);
        data += char(1);
        data += files[I].name;
        data += '\0';
        put32(tokenOffsets[I]);
        put32(conditionalOffsets[I]);
      }
    }
    layout.bucketCount = bucketCount;
    layout.bucketArrayOffset = uint32_t(data.size());
    for (uint32_t O : BucketOffsets)
      put32(O);
  }

  void put16(uint16_t V) { data.append(reinterpret_cast<char *>(&V), 2); }
  void put32(uint32_t V) { data.append(reinterpret_cast<char *>(&V), 4); }
  // Overwrites four existing bytes in host byte order; At + 4 must not exceed data.size(). The
  // copy works at unaligned offsets, which the variable-length names produce.
  void set32(size_t At, uint32_t V) { std::memcpy(&data[At], &V, 4); }
  uint32_t get32(size_t At) const {
    uint32_t V;
    std::memcpy(&V, &data[At], 4);
    return V;
  }

private:
  struct Rec {
    tok::TokenKind kind;
    uint8_t flags;
    uint16_t length;
    // An identifier's ID counted from 1, a literal's offset from the spelling base, or 0 for other
    // kinds.
    uint32_t payload;
    uint32_t offset;
  };
  std::map<std::string, uint32_t> identifierIds;
  std::vector<std::string> identifierNames;

  uint32_t idFor(const std::string &Name) {
    auto It = identifierIds.find(Name);
    if (It != identifierIds.end())
      return It->second;
    identifierNames.push_back(Name);
    // The name is already pushed, so the first ID is 1 and name N sits at index N - 1. ID 0 stays
    // free to mean no identifier.
    return identifierIds[Name] = uint32_t(identifierNames.size());
  }

  std::vector<Rec> lex(const std::string &T) {
    std::vector<Rec> Out;
    bool LineStart = true, Space = false, InDirective = false;
    size_t I = 0;
    while (I < T.size()) {
      char C = T[I];
      if (C == '\n') {
        // Only a directive's newline yields a record: "#if 0\n" becomes '#', if, 0, eod, with the
        // eod at offset 5.
        if (InDirective)
          Out.push_back({tok::eod, 0, 0, 0, uint32_t(I)});
        InDirective = false;
        LineStart = true;
        Space = false;
        ++I;
        continue;
      }
      if (C == ' ') {
        Space = true;
        ++I;
        continue;
      }
      uint8_t Flags = uint8_t((LineStart ? Token::AtLineStart : 0) |
                              (Space ? Token::SpaceBefore : 0));
      size_t Start = I;
      Rec R{tok::unknown, Flags, 0, 0, uint32_t(Start)};
      if (std::isalpha(static_cast<unsigned char>(C)) || C == '_') {
        while (I < T.size() &&
               (std::isalnum(static_cast<unsigned char>(T[I])) || T[I] == '_'))
          ++I;
        R.kind = tok::identifier;
        R.payload = idFor(T.substr(Start, I - Start));
      } else if (std::isdigit(static_cast<unsigned char>(C))) {
        while (I < T.size() && std::isdigit(static_cast<unsigned char>(T[I])))
          ++I;
        R.kind = tok::numeric_constant;
      } else if (C == '"') {
        ++I;
        while (I < T.size() && T[I] != '"')
          ++I;
        ++I;
        R.kind = tok::string_literal;
      } else {
        ++I;
        switch (C) {
        case '#':
          R.kind = tok::hash;
          // A '#' opens a directive only at the start of a line; a later one leaves the state as
          // it was.
          InDirective = InDirective || LineStart;
          break;
        case '(':
          R.kind = tok::l_paren;
          break;
        case ')':
          R.kind = tok::r_paren;
          break;
        case '+':
          R.kind = tok::plus;
          break;
        case '=':
          R.kind = tok::equal;
          break;
        default:
          R.kind = tok::semi;
          break;
        }
      }
      R.length = uint16_t(I - Start);
      if (tok::isLiteral(R.kind)) {
        // The literal's spelling goes into the spelling area, which sits
        // right after the spelling base and before everything else.
        R.payload = uint32_t(data.size() - layout.spellingBaseOffset);
        data += T.substr(Start, I - Start);
      }
      Out.push_back(R);
      LineStart = false;
      Space = false;
    }
    // A directive on a last line without a newline still gets its eod, ahead of the eof.
    if (InDirective)
      Out.push_back({tok::eod, 0, 0, 0, uint32_t(T.size())});
    Out.push_back({tok::eof, Token::AtLineStart, 0, 0, uint32_t(T.size())});
    return Out;
  }

  // Writes a count, then for each conditional directive the byte offset of its '#' record and the
  // index of the next directive of its group. For "#if 0\nA\n#else\nB\n#endif\n" the '#' records
  // are 0, 5 and 9, giving (0, 1), (60, 2), (108, 0).
  void writeJumpTable(const std::vector<Rec> &Recs) {
    struct Entry {
      uint32_t offset, next;
    };
    std::vector<Entry> Entries;
    std::vector<size_t> Open; // index of each open group's latest entry
    for (size_t I = 0; I + 1 < Recs.size(); ++I) {
      // The literal check is needed because a literal's payload is a spelling offset, not an ID
      // that can index identifierNames.
      if (Recs[I].kind != tok::hash || !(Recs[I].flags & Token::AtLineStart) ||
          Recs[I + 1].payload == 0 || tok::isLiteral(Recs[I + 1].kind))
        continue;
      const std::string &Name = identifierNames[Recs[I + 1].payload - 1];
      bool IsIf = Name == "if" || Name == "ifdef" || Name == "ifndef";
      bool IsCont = Name == "elif" || Name == "else" || Name == "endif";
      if (!IsIf && !IsCont)
        continue;
      size_t Index = Entries.size();
      Entries.push_back({uint32_t(I * PTHLexer::RecordSize), 0});
      // The directive closes the innermost open entry. An #elif or #else is then pushed itself, so
      // it links onward in turn.
      if (IsCont && !Open.empty()) {
        Entries[Open.back()].next = uint32_t(Index);
        Open.pop_back();
      }
      // An #endif keeps next at 0, as does an entry still open at the end. Zero can't be a real
      // link, since a successor always comes later than entry 0.
      if (Name != "endif")
        Open.push_back(Index);
    }
    put32(uint32_t(Entries.size()));
    for (const Entry &E : Entries) {
      put32(E.offset);
      put32(E.next);
    }
  }
};

} // namespace tresk

#endif // TRESK_TESTS_PREPROCESSOR_PTHBUILDER_H
