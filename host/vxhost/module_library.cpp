// Our own host's module library (libmex): the console and the error exit.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "mex.h"
#include "runtime.hpp"

using namespace vx::runtime;

namespace {

// printf-style text of a format and its arguments.
std::string formatted(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
  return text;
}

// The text of the error being raised on this thread. The error exit leaves
// this frame without unwinding it, so the text lives outside the frame.
thread_local std::string raisedText;

}  // namespace

extern "C" {

void mexErrMsgTxt(const char* text) { endCall("", text); }

void mexErrMsgIdAndTxt(const char* identifier, const char* format, ...) {
  va_list args;
  va_start(args, format);
  raisedText = formatted(format, args);
  va_end(args);
  endCall(identifier != nullptr ? identifier : "", raisedText.c_str());
}

int mexPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = formatted(format, args);
  va_end(args);
  const int length = static_cast<int>(text.size());
  if (CallState* call = callInProgress()) {
    call->console += text;
  } else {
    std::fputs(text.c_str(), stdout);
  }
  return length;
}

}  // extern "C"
