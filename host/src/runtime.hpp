// Internals of our own host shared by its array library and its driver.
#pragma once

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

// Thrown by mexErrMsgTxt and caught by the driver: the call ends at once.
class CallAborted : public std::runtime_error {
 public:
  explicit CallAborted(const char* text) : std::runtime_error(text) {}
};

// Makes `state` the call in progress and returns the previous one.
CallState* swapCurrentCall(CallState* state);
std::size_t liveArrayCount();

mxArray* newArray(mxClassID classId, std::vector<mwSize> dims);
mxArray* newStruct(std::vector<std::string> fieldNames);
void setField(mxArray* structure, const std::string& name, mxArray* value);
mxArray* shareData(const mxArray* other);
mxArray* deepCopy(const mxArray* other);
const std::vector<std::string>& fieldNamesOf(const mxArray* array);
const std::vector<mxArray*>& childrenOf(const mxArray* array);
const std::vector<unsigned char>* bytesOf(const mxArray* array);

}  // namespace vx::runtime
