// The memory budget of one call. Every entry adds up what the call will
// hold at its peak (working buffers and results) before it allocates any of
// it, and Entry::requireMemory ends a call that would need more than the
// limit: VX_MAX_BYTES when set, else a share of the memory the process may have.
#pragma once

#include <string>

namespace vx {

// Bytes, summed in double: a product of counts near 2^31 each cannot
// overflow, and the sum is exact far beyond any machine's memory.
class MemoryNeed {
 public:
  // `count` arrays of `elements` elements of `elementBytes` bytes each.
  MemoryNeed& add(double count, double elements, double elementBytes) {
    bytes_ += count * elements * elementBytes;
    return *this;
  }
  double bytes() const { return bytes_; }

 private:
  double bytes_ = 0.0;
};

// The budget in bytes. Ends the call (EntryFailure) when VX_MAX_BYTES is set
// to anything but a number of bytes.
double memoryLimit();
// The default without VX_MAX_BYTES: 80% of the physical memory, or of the
// process's address-space or control-group limit where that is smaller.
double defaultMemoryLimit();

// "812 bytes", "37.2 kB", "1.5 MB", "37.2 GB" (powers of 1000).
std::string formatBytes(double bytes);

}  // namespace vx
