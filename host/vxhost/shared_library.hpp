// Loading a module's shared library: the part of the driver that differs
// between platforms.
#pragma once

#include <string>

namespace vx::library {

// The file suffix of a plug-in for our own host on this platform.
extern const char* const kPluginSuffix;

// A loaded library, or null with the reason in `why`.
void* open(const std::string& path, std::string* why);
// The address of an exported function, or null.
void* symbol(void* library, const char* name);
void close(void* library);

}  // namespace vx::library
