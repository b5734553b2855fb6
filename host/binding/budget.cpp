// The memory budget of one call.
#include "vx/budget.hpp"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "vx/binding.hpp"
#include "vx/environment.hpp"

namespace vx {
namespace {

// The share of the available memory that one call may use when no limit is set: 16e9 bytes
// available give a budget of 12.8e9.
constexpr double kShareOfMemory = 0.8;

#if defined(_WIN32)

// Physical memory, or the address space of the process when that is less
// (about 2 or 4 GB for a 32-bit process).
double physicalMemory() {
  MEMORYSTATUSEX status{};
  // Windows requires the structure's size to be filled in before the call, which fails without it.
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return 0.0;
  return static_cast<double>(std::min(status.ullTotalPhys, status.ullTotalVirtual));
}
double controlGroupLimit() { return 0.0; }
double processLimit() { return 0.0; }

#else

double physicalMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  // sysconf reports failure as -1. The result 0 means "not known" to defaultMemoryLimit().
  if (pages <= 0 || pageSize <= 0) return 0.0;
  return static_cast<double>(pages) * static_cast<double>(pageSize);
}

// The control group's memory limit (cgroup v2, then v1), 0 when none.
double controlGroupLimit() {
  for (const char* path :
       {"/sys/fs/cgroup/memory.max", "/sys/fs/cgroup/memory/memory.limit_in_bytes"}) {
    std::ifstream file(path);
    std::string text;
    // "max" is how cgroup v2 writes "no limit". A missing file or an unusable number also moves on
    // to the next path.
    if (file >> text && text != "max") {
      char* end = nullptr;
      const double value = std::strtod(text.c_str(), &end);
      if (end != text.c_str() && value > 0.0) return value;
    }
  }
  return 0.0;
}

double processLimit() {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    return static_cast<double>(limit.rlim_cur);
  }
  return 0.0;
}

#endif

}  // namespace

double defaultMemoryLimit() {
  double available = physicalMemory();
  for (const double limit : {controlGroupLimit(), processLimit()}) {
    // Keeps the smallest known figure; 0 is skipped as unknown. Physical memory of 16e9 with a
    // group limit of 2e9 leaves 2e9, hence a budget of 1.6e9.
    if (limit > 0.0 && (available <= 0.0 || limit < available)) available = limit;
  }
  // Without any figure from the system, a modest fixed budget.
  if (available <= 0.0) available = 4e9;
  return std::floor(available * kShareOfMemory);
}

double memoryLimit() {
  const std::optional<std::string> setting = environmentValue("VX_MAX_BYTES");
  if (!setting || setting->empty()) return defaultMemoryLimit();
  const char* text = setting->c_str();
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it on success, so an older ERANGE would
  // make a good value look bad.
  errno = 0;
  const double value = std::strtod(text, &end);
  while (end != nullptr && (*end == ' ' || *end == '\t')) ++end;
  // The number must fill the text up to trailing blanks: "2GB" stops at "G" and is refused. The
  // negated comparison also refuses NaN.
  if (end == text || *end != '\0' || errno == ERANGE || !(value >= 0.0) || std::isinf(value)) {
    throw EntryFailure(ErrorKind::kMemory, std::string("VX_MAX_BYTES is \"") + text +
                                               "\": expected a number of bytes, such as 2e9");
  }
  // An explicit setting is used as given, without the 0.8 share.
  return value;
}

std::string formatBytes(double bytes) {
  char text[64];
  if (bytes < 1e3) {
    std::snprintf(text, sizeof text, "%.0f bytes", bytes);
  } else {
    const char* units[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
    int unit = 0;
    double value = bytes / 1e3;
    // Switches at 999.95, not 1000, because one decimal would round such a value to "1000.0":
    // 999960 bytes read "1.0 MB". The unit test stops at the last entry, so larger values stay in
    // EB.
    while (value >= 999.95 && unit < 5) {
      value /= 1e3;
      ++unit;
    }
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  }
  return text;
}

}  // namespace vx
