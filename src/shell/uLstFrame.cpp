/*
 * Keeps one process-wide list of frame classes, each under the ID its ClassFrameId gives, and
 * derives a frame ID from a register file's extension. RegisterStandardFrames fills the list;
 * FindFrameClass is looked up with the ID from FrameIdFromFileName.
 */
#include "shell/uLstFrame.h"

#include <climits>

#include "core/errors.h"
#include "core/text.h"
#include "registers/kinds.h"
#include "registers/ufrmt1.h"
#include "registers/ufrmt2.h"
#include "registers/ufrmt3.h"

namespace tilorm {

FrameRegistry& FrameRegistry::Instance() {
  static FrameRegistry registry;
  return registry;
}

void FrameRegistry::RegisterFrameClass(const TFrameClass& cls) {
  int id = cls.frameId();
  // The first class registered under an ID keeps it; a later one with the same ID is dropped
  // without notice.
  for (const auto& e : entries_)
    if (e.id == id) return;
  entries_.push_back({cls, id});
}

const TFrameClass* FrameRegistry::FindFrameClass(int id) const {
  for (const auto& e : entries_)
    if (e.id == id) return &e.cls;
  return nullptr;
}

void RegisterStandardFrames() {
  RegisterFrameClass(FrameClassOf<TFrmT1>());
  RegisterFrameClass(FrameClassOf<TFrmT2>());
  RegisterFrameClass(FrameClassOf<TFrmT3>());
}

int FrameIdFromFileName(const std::string& path) {
  std::string ext = FileExtension(path);
  if (ext == ".031" || ext == ".032") return 3;
  std::string digits = SubChars(ext, 1, 3);
  long long v = 0;
  // The digits must parse and fit an int; anything else, such as ".abc" or an empty extension,
  // throws InvalidInteger with the text tried.
  if (!ParseInt64(digits, v) || v < INT_MIN || v > INT_MAX) throw InvalidInteger(digits);
  return static_cast<int>(v);
}

}  // namespace tilorm
