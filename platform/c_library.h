#pragma once
// A C library opened when a feature first needs it, not when the program starts: a library that is
// not installed then costs only its own feature (no braille display without BrlAPI, no desktop speech
// service without libspeechd), never the start of the program. Only C functions are taken from it.
#include <string>

namespace platform {

class CLibrary {
 public:
  // Opens `soname` (the file name the linker would have recorded, e.g. "libbrlapi.so.0.8").
  // Never closed: a thread may still be inside one of its functions as the program ends.
  explicit CLibrary(const char* soname);
  CLibrary(const CLibrary&) = delete;
  CLibrary& operator=(const CLibrary&) = delete;

  // The function `name`, as `Function` (the type its header declares), or null when the library did
  // not open or has no such function; failure() then says why.
  template <typename Function>
  Function* function(const char* name) {
    return reinterpret_cast<Function*>(symbol(name));
  }
  bool usable() const { return m_failure.empty(); }
  // Why the library or one of its functions could not be had (in UTF-8); empty while all is well.
  const std::string& failure() const { return m_failure; }

 private:
  void* symbol(const char* name);

  void* m_handle = nullptr;
  std::string m_failure;
};

}  // namespace platform
