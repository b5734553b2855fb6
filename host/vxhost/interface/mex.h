/* The host interface as our own host provides it: the array library (mx)
 * and the module library (mex) that every module calls. A module compiled
 * against this header links against libvxhost; compiled against a real
 * host's header it links against that host's libraries instead, and its
 * sources stay the same.
 *
 * Two forms of the interface, chosen by the platform:
 *
 *  - Linux: sizes and indices are the unsigned size type; the modules'
 *    binding layer converts every one of them to a signed 32-bit integer
 *    with a check.
 *  - Windows: the interface of 32-bit sizes and indices that the host's
 *    libmx.dll publishes. Every function that takes or gives a size count,
 *    a dimension vector or an index is exported there only under a
 *    versioned name, <name>_700, with int sizes and indices; the plain
 *    names below are macros for those. The functions without a size or an
 *    index (mxGetM, mxGetN, mxGetNumberOfElements, mxGetElementSize, whose
 *    results stay size_t, and the rest) keep their plain names. Our own
 *    host's libmx.dll and libmex.dll export exactly these names
 *    (windows/libmx.def, windows/libmex.def), so a plug-in built here
 *    imports nothing that the host lacks. */
#ifndef VX_HOST_INTERFACE_MEX_H
#define VX_HOST_INTERFACE_MEX_H

#include <stddef.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mxArray_tag mxArray;
#if defined(_WIN32)
typedef int mwSize;
typedef int mwIndex;
#define mxGetNumberOfDimensions mxGetNumberOfDimensions_700
#define mxGetDimensions mxGetDimensions_700
#define mxGetCell mxGetCell_700
#define mxGetField mxGetField_700
#define mxCreateNumericArray mxCreateNumericArray_700
#define mxCreateCellArray mxCreateCellArray_700
#define mxSetCell mxSetCell_700
#else
typedef size_t mwSize;
typedef size_t mwIndex;
#endif

typedef enum {
  mxUNKNOWN_CLASS = 0,
  mxCELL_CLASS = 1,
  mxSTRUCT_CLASS = 2,
  mxLOGICAL_CLASS = 3,
  mxCHAR_CLASS = 4,
  mxVOID_CLASS = 5,
  mxDOUBLE_CLASS = 6,
  mxSINGLE_CLASS = 7,
  mxINT8_CLASS = 8,
  mxUINT8_CLASS = 9,
  mxINT16_CLASS = 10,
  mxUINT16_CLASS = 11,
  mxINT32_CLASS = 12,
  mxUINT32_CLASS = 13,
  mxINT64_CLASS = 14,
  mxUINT64_CLASS = 15,
  mxFUNCTION_CLASS = 16
} mxClassID;

typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

/* Array access. */
double mxGetScalar(const mxArray* array);
double* mxGetPr(const mxArray* array);
void* mxGetData(const mxArray* array);
size_t mxGetM(const mxArray* array);
size_t mxGetN(const mxArray* array);
mwSize mxGetNumberOfDimensions(const mxArray* array);
const mwSize* mxGetDimensions(const mxArray* array);
size_t mxGetNumberOfElements(const mxArray* array);
mxClassID mxGetClassID(const mxArray* array);
size_t mxGetElementSize(const mxArray* array);
/* Whether the array holds complex values, or is stored sparse (in our own
 * host only arrays a test marks so). */
bool mxIsComplex(const mxArray* array);
bool mxIsSparse(const mxArray* array);
mxArray* mxGetCell(const mxArray* cell, mwIndex index);
mxArray* mxGetField(const mxArray* structure, mwIndex index, const char* name);

/* Array creation. */
mxArray* mxCreateNumericArray(mwSize ndim, const mwSize* dims, mxClassID classId,
                              mxComplexity complexity);
#if !defined(_WIN32)
/* The same array with its values unset, for a module that writes every one
 * of them before the array is returned. Not part of the Windows interface,
 * whose plug-ins make their results with mxCreateNumericArray. */
mxArray* mxCreateUninitNumericArray(mwSize ndim, const mwSize* dims, mxClassID classId,
                                    mxComplexity complexity);
#endif
mxArray* mxCreateCellArray(mwSize ndim, const mwSize* dims);
void mxSetCell(mxArray* cell, mwIndex index, mxArray* value);
void mxDestroyArray(mxArray* array);

/* Per-call memory, released by the host when the call returns. */
void* mxCalloc(size_t count, size_t size);
void mxFree(void* pointer);

/* Console and error exit. mexErrMsgTxt and mexErrMsgIdAndTxt end the call;
 * they never return. mexErrMsgIdAndTxt gives the error an identifier
 * ("component:mnemonic") besides the text, which it formats printf-style. */
#if defined(__GNUC__)
void mexErrMsgTxt(const char* text) __attribute__((noreturn));
void mexErrMsgIdAndTxt(const char* identifier, const char* format, ...)
    __attribute__((noreturn, format(printf, 2, 3)));
int mexPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
#else
void mexErrMsgTxt(const char* text);
void mexErrMsgIdAndTxt(const char* identifier, const char* format, ...);
int mexPrintf(const char* format, ...);
#endif

/* The one entry point every module defines. */
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

#if defined(_WIN32)
/* Which interface a Windows plug-in was built for, asked by the host before
 * it calls mexFunction: every plug-in reports 700, the interface of 32-bit
 * sizes above (see windows/plugin_start.cpp). */
void mexfilerequiredapiversion(unsigned int* builtByRelease, unsigned int* targetApiVersion);
#endif

#ifdef __cplusplus
}
#endif

#endif
