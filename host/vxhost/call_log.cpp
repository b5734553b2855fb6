/*
 * Reduces arrays and call results to 64-bit hashes and appends them as one text line per call. The
 * driver takes digestOf the arguments before entering the module and hands that value to record
 * afterwards, which hashes the same arrays again along with the outcome. The log path is read from
 * the environment at each use, not cached.
 */
#include "call_log.hpp"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "runtime.hpp"

namespace vx::calllog {
namespace {

// FNV-1a, 64 bits.
class Digest {
 public:
  void bytes(const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) value_ = (value_ ^ p[i]) * 0x100000001b3ULL;
  }
  // Feeds the lowest byte first whatever the host's byte order: 258 goes in as 2, 1 and six zeros.
  void number(std::uint64_t n) {
    unsigned char le[8];
    for (int i = 0; i < 8; ++i) le[i] = static_cast<unsigned char>(n >> (8 * i));
    bytes(le, 8);
  }
  // The length goes first so that neighbouring strings cannot run together: "ab", "c" and "a",
  // "bc" hash different bytes.
  void text(const std::string& s) {
    number(s.size());
    bytes(s.data(), s.size());
  }
  void array(const mxArray* a) {
    if (a == nullptr) {
      // A missing array, such as an empty cell or an unfilled result slot, still leaves a mark, so
      // its position counts.
      number(~std::uint64_t{0});
      return;
    }
    number(static_cast<std::uint64_t>(mxGetClassID(a)));
    const std::vector<std::size_t>& dims = runtime::dimensionsOf(a);
    number(dims.size());
    for (std::size_t d : dims) number(d);
    const auto& names = runtime::fieldNamesOf(a);
    number(names.size());
    for (const auto& name : names) text(name);
    const auto& children = runtime::childrenOf(a);
    number(children.size());
    // Recurses through nested cells and structs in stored order, so reordering children changes
    // the digest.
    for (const mxArray* child : children) array(child);
    const std::optional<runtime::Bytes> data = runtime::bytesOf(a);
    number(data ? data->size : 0);
    if (data && data->size != 0) bytes(data->data, data->size);
  }
  std::uint64_t value() const { return value_; }

 private:
  std::uint64_t value_ = 0xcbf29ce484222325ULL;
};

const char* logPath() {
  const char* path = std::getenv("VX_CALL_LOG");
  return path != nullptr && *path != '\0' ? path : nullptr;
}

}  // namespace

bool enabled() { return logPath() != nullptr; }

std::uint64_t digestOf(const std::vector<const mxArray*>& arrays) {
  Digest d;
  d.number(arrays.size());
  for (const mxArray* a : arrays) d.array(a);
  return d.value();
}

void record(const std::string& module, std::uint64_t argumentsBefore,
            const std::vector<const mxArray*>& arguments, const CallResult& result) {
  Digest outcome;
  outcome.number(result.ok ? 1 : 0);
  outcome.text(result.identifier);
  outcome.text(result.error);
  outcome.text(result.console);
  outcome.number(result.results.size());
  for (const Array& slot : result.results) outcome.array(slot.get());
  // Hosts on several threads record at once. Windows' C library appends by
  // seeking to the end and then writing, so two unserialised appends can
  // land on the same place and one line is lost.
  static std::mutex fileLock;
  const std::lock_guard<std::mutex> hold(fileLock);
  std::FILE* file = std::fopen(logPath(), "ab");
  if (file == nullptr) return;
  // The arguments are hashed here, after the module has returned, while the lock is held.
  std::fprintf(file, "%s %016" PRIx64 " %016" PRIx64 " %016" PRIx64 "\n", module.c_str(),
               argumentsBefore, digestOf(arguments), outcome.value());
  std::fclose(file);
}

}  // namespace vx::calllog
