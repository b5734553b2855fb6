// Internals of our own host shared by its array library and its driver.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "mex.h"

namespace vx::runtime {

// What one call of a module has produced so far.
struct CallState {
  std::string console;
  std::unordered_set<void*> allocations;   // mxCalloc memory not yet freed
  std::unordered_set<mxArray*> created;    // arrays made by the call and not owned by a cell
};

// Thrown by the error exit and caught by the driver: the call ends at once.
// The identifier is empty for mexErrMsgTxt.
class CallAborted : public std::runtime_error {
 public:
  CallAborted(std::string identifier, const std::string& text)
      : std::runtime_error(text), identifier_(std::move(identifier)) {}
  const std::string& identifier() const { return identifier_; }

 private:
  std::string identifier_;
};

// A numeric array's data.
struct Bytes {
  const unsigned char* data;
  std::size_t size;
};

// The folder of the module folders: <libdir>/vx/modules beside an installed
// libvxhost, else the build tree's.
std::string moduleRoot();

// Makes `state` the call in progress on this thread and returns the previous one.
CallState* swapCurrentCall(CallState* state);
std::size_t liveArrayCount();

mxArray* newArray(mxClassID classId, std::vector<mwSize> dims);
mxArray* newBorrowed(mxClassID classId, std::vector<mwSize> dims, void* bytes);
mxArray* newStruct(std::vector<std::string> fieldNames);
void setField(mxArray* structure, const std::string& name, mxArray* value);
mxArray* shareData(const mxArray* other);
void markComplex(mxArray* array);
void markSparse(mxArray* array);
mxArray* deepCopy(const mxArray* other);
const std::vector<std::string>& fieldNamesOf(const mxArray* array);
const std::vector<mxArray*>& childrenOf(const mxArray* array);
std::optional<Bytes> bytesOf(const mxArray* array);  // nullopt for cells and structs

}  // namespace vx::runtime
