// Where our own host finds its modules: beside an installed libvxhost, in
// <libdir>/vx/modules, or else in the build tree this library was built in.
#if !defined(_WIN32)
#include <dlfcn.h>
#include <sys/stat.h>
#endif

#include <string>

#include "runtime.hpp"

namespace vx::runtime {

std::string moduleRoot() {
#if !defined(_WIN32)
  Dl_info info;
  if (dladdr(reinterpret_cast<void*>(&moduleRoot), &info) != 0 && info.dli_fname != nullptr) {
    const std::string library = info.dli_fname;
    const std::size_t slash = library.rfind('/');
    if (slash != std::string::npos) {
      const std::string installed = library.substr(0, slash) + "/vx/modules";
      struct stat status;
      if (stat(installed.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return installed;
    }
  }
#endif
  return VX_MODULE_ROOT;
}

}  // namespace vx::runtime
