// The frame class registry: which frame class shows registers of a frame ID,
// and the rule that derives the frame ID from a register file name.
#pragma once
#include <memory>
#include <string>
#include <vector>

class QMetaObject;
class QWidget;

namespace tilorm {

class TCustFrame;
struct TFrameServices;

// A frame class: its identity (frames are reused only when of exactly this
// class), its class-level frame ID and a way to create one with the
// program's services.
struct TFrameClass {
  const QMetaObject* meta = nullptr;
  int (*frameId)() = nullptr;
  TCustFrame* (*create)(QWidget* owner, std::shared_ptr<const TFrameServices> services) = nullptr;
};

template <class T>
TFrameClass FrameClassOf() {
  return {&T::staticMetaObject, &T::ClassFrameId,
          [](QWidget* owner, std::shared_ptr<const TFrameServices> services) -> TCustFrame* {
            T* frame = new T(owner);
            frame->UseServices(std::move(services));
            return frame;
          }};
}

class FrameRegistry {
 public:
  // The registry of the process.
  static FrameRegistry& Instance();

  // Appends the class under its ID, unless that ID is taken already (the
  // first class registered under an ID keeps it).
  void RegisterFrameClass(const TFrameClass& cls);
  // The class registered under the ID, or nullptr.
  const TFrameClass* FindFrameClass(int id) const;
  int Count() const { return static_cast<int>(entries_.size()); }

 private:
  struct Entry {
    TFrameClass cls;
    int id;
  };
  std::vector<Entry> entries_;
};

inline void RegisterFrameClass(const TFrameClass& cls) { FrameRegistry::Instance().RegisterFrameClass(cls); }
inline const TFrameClass* FindFrameClass(int id) { return FrameRegistry::Instance().FindFrameClass(id); }

// Registers TFrmT1, TFrmT2, TFrmT3 in that order (once per process).
void RegisterStandardFrames();

// ".031" and ".032" give 3; otherwise the second to fourth characters of the
// extension as an integer (".001" 1, ".002" 2). Throws EConvertError
// "'%s' - неверное целое значение" when they are not one.
int FrameIdFromFileName(const std::string& path);

}  // namespace tilorm
