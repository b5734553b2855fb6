// Linked into every Windows plug-in besides its entry.
//
// 1. mexfilerequiredapiversion: the host asks a plug-in which interface it
//    was built for before it calls mexFunction; ours are built for 700, the
//    interface of 32-bit sizes and indices (host/vxhost/interface/mex.h).
//
// 2. On i686, the plug-in's own unwinder must know the plug-in's unwind
//    tables. A plug-in carries its own copy of libgcc's DWARF unwinder (it
//    is linked statically) and throws and catches its own C++ exceptions:
//    the binding layer's checks end in an exception that runEntry catches
//    before the host's error exit is called. GCC's start-up code registers
//    the plug-in's tables when the DLL is loaded, but when a
//    libgcc_s_dw2-1.dll is already loaded in the process (by any other
//    MinGW-built plug-in or toolbox) it registers them with that DLL
//    instead. The plug-in's own unwinder then finds no table for any of
//    its frames and the first exception aborts the whole process. So at
//    load time the plug-in asks its own unwinder about one of its own
//    functions, and when the unwinder knows nothing of it, registers the
//    tables with it too. (x86-64 unwinds through Windows' own tables and
//    needs none of this.)
#include "mex.h"

extern "C" void mexfilerequiredapiversion(unsigned int* builtByRelease,
                                          unsigned int* targetApiVersion) {
  // No release of the host built this file: 0 claims none, so no host
  // takes it for the build of a release newer than itself.
  *builtByRelease = 0;
  *targetApiVersion = 700;
}

#if defined(__i386__) && !defined(__USING_SJLJ_EXCEPTIONS__) && !defined(__SEH__)

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>

// The DWARF unwinder's registry in the plug-in's own copy of libgcc.
extern "C" {
void __register_frame_info(const void* begin, void* object);
void* __deregister_frame_info(const void* begin);
const void* _Unwind_Find_FDE(void* pc, void* bases);
}
// The start of the plug-in's image, defined by the linker.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

// An empty mark inside the unwind tables (the .eh_frame section, which the
// linker makes of every object's tables in link order, up to the zero end
// that GCC's start-up objects place). The section is found by this mark:
// in the image its name is held only in the symbol table, which is not
// loaded.
__attribute__((used, section(".eh_frame"), aligned(4))) const char eh_frame_mark[0] = {};

// The unwinder's record of one registered table (its struct object, kept
// opaque: a few pointers and words, far less than this).
alignas(8) unsigned char registration[128];
const void* registered = nullptr;

const void* unwindTablesStart() {
  const auto base = reinterpret_cast<const unsigned char*>(&__ImageBase);
  const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + __ImageBase.e_lfanew);
  const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(headers);
  const auto mark =
      static_cast<std::uintptr_t>(reinterpret_cast<const unsigned char*>(eh_frame_mark) - base);
  for (unsigned i = 0; i < headers->FileHeader.NumberOfSections; ++i, ++section) {
    const std::uintptr_t first = section->VirtualAddress;
    if (mark >= first && mark < first + section->Misc.VirtualSize) return base + first;
  }
  return nullptr;
}

__attribute__((constructor)) void registerUnwindTables() {
  void* bases[3];  // text, data and function bases, as the unwinder fills them
  void* own = reinterpret_cast<void*>(&registerUnwindTables);
  if (_Unwind_Find_FDE(static_cast<char*>(own) + 1, bases) != nullptr) return;
  const void* begin = unwindTablesStart();
  if (begin == nullptr) return;
  __register_frame_info(begin, registration);
  registered = begin;
}

__attribute__((destructor)) void deregisterUnwindTables() {
  if (registered != nullptr) __deregister_frame_info(registered);
}

}  // namespace

#endif
