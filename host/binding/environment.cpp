// Reading the process environment.
#include "vx/environment.hpp"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <cstdlib>
#endif

namespace vx {

std::optional<std::string> environmentValue(const char* name) {
#if defined(_WIN32)
  // The length asked for includes the terminating zero; a variable set to
  // the empty text reads as 0 characters, as one that is not set does.
  std::string value(64, '\0');
  for (;;) {
    const DWORD length =
        GetEnvironmentVariableA(name, value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (length < value.size()) {
      value.resize(length);
      return value;
    }
    value.assign(length, '\0');  // too small: `length` is the size needed
  }
#else
  const char* text = std::getenv(name);
  if (text == nullptr) return std::nullopt;
  return std::string(text);
#endif
}

}  // namespace vx
