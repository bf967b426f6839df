#include "platform/c_library.h"

#include <dlfcn.h>

namespace platform {

CLibrary::CLibrary(const char* soname) {
  // Every function at once, and kept to this library: it brings nothing into the program's namespace.
  m_handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!m_handle) {
    const char* reason = dlerror();
    m_failure = reason ? reason : std::string("cannot open ") + soname;
  }
}

void* CLibrary::symbol(const char* name) {
  if (!m_handle) return nullptr;
  dlerror();
  void* found = dlsym(m_handle, name);
  if (!found && m_failure.empty()) {
    const char* reason = dlerror();
    m_failure = reason ? reason : std::string("no function ") + name;
  }
  return found;
}

}  // namespace platform
