/*
 * Opens a plug-in, finds its functions by name and unloads it, through the Win32 loader on Windows
 * and the dlopen family elsewhere. The platform is picked at compile time, so callers see one set
 * of functions and an opaque handle. The handle from open goes to symbol and last to close, after
 * which addresses taken from it must not be called.
 */
#include "shared_library.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace vx::library {

#if defined(_WIN32)

#if defined(_WIN64)
const char* const kPluginSuffix = ".mexw64";
#else
const char* const kPluginSuffix = ".mexw32";
#endif

void* open(const std::string& path, std::string* why) {
  // The plug-in's own folder is searched for what it imports, as for a
  // program; libmx.dll and libmex.dll are already loaded by the host.
  HMODULE library = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (library == nullptr && why != nullptr) {
    // Read before any other call, since a later Win32 call can replace the thread's last error.
    const DWORD code = GetLastError();
    char text[512] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                   text, sizeof text, nullptr);
    *why = path + ": error " + std::to_string(code) + " " + text;
  }
  return reinterpret_cast<void*>(library);
}

void* symbol(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void close(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

#else

const char* const kPluginSuffix = ".so";

void* open(const std::string& path, std::string* why) {
  // RTLD_NOW makes a missing function fail the load here rather than a later call; RTLD_LOCAL
  // keeps the module's symbols from resolving those of libraries loaded after it.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr && why != nullptr) *why = dlerror();
  return library;
}

void* symbol(void* library, const char* name) { return dlsym(library, name); }

void close(void* library) { dlclose(library); }

#endif

}  // namespace vx::library
