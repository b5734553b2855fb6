// Internals of our own host shared by its array library and its driver.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "mex.h"

namespace vx::runtime {

// What one call of a module has produced so far.
struct CallState {
  std::string console;
  std::unordered_set<void*> allocations;  // mxCalloc memory not yet freed
  std::unordered_set<mxArray*> created;   // arrays made by the call and not owned by a cell
  // Where the error exit returns to in the driver, and the error it reports
  // (the identifier is empty for mexErrMsgTxt).
  std::jmp_buf errorExit;
  std::string errorIdentifier;
  std::string errorText;
};

// The error exit: records the error in the call in progress on this thread
// and returns to the driver at once, past every frame of the module. Nothing
// on the way is unwound, so this works whatever toolchain built the module
// (on Windows a C++ exception cannot cross a plug-in that carries its own
// libgcc). A module therefore ends a call only while it holds nothing that
// needs destroying; the binding layer's runEntry sees to that.
[[noreturn]] void endCall(const char* identifier, const char* text);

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
CallState* callInProgress();
std::size_t liveArrayCount();

// Arrays of any size the host can hold: dimensions in the host's own size
// type, whatever the interface's (int on Windows) can show.
mxArray* newArray(mxClassID classId, std::vector<std::size_t> dims, bool zeroed = true);
mxArray* newBorrowed(mxClassID classId, std::vector<std::size_t> dims, void* bytes);
mxArray* newStruct(std::vector<std::string> fieldNames);
void setField(mxArray* structure, const std::string& name, mxArray* value);
mxArray* shareData(const mxArray* other);
void markComplex(mxArray* array);
void markSparse(mxArray* array);
mxArray* deepCopy(const mxArray* other);
const std::vector<std::string>& fieldNamesOf(const mxArray* array);
const std::vector<std::size_t>& dimensionsOf(const mxArray* array);
const std::vector<mxArray*>& childrenOf(const mxArray* array);
std::optional<Bytes> bytesOf(const mxArray* array);  // nullopt for cells and structs

}  // namespace vx::runtime
