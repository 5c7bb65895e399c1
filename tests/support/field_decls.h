// A field declaration in one line, for tests that build register layouts.
#pragma once
#include <string>
#include <utility>

#include "storage/fieldtype.h"

namespace tilorm::test {

inline FieldDecl Fld(std::string name, TFieldType type, int size = 0, std::string origin = "") {
  FieldDecl f;
  f.name = std::move(name);
  f.type = type;
  f.size = size;
  f.origin = std::move(origin);
  return f;
}

}  // namespace tilorm::test
