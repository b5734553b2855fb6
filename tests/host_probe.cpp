// A plug-in used only by the host's own tests: it exercises the host
// operations whose lifetime rules the driver must keep.
//   vx_HostProbe(mode)
//   mode 1: makes a result, prints, takes calloc memory, then ends by error
//   mode 2: returns how many times the module has been called while loaded
//   mode 3: prints twice and returns a 2 x 3 cell of int32 scalars
//   mode 4: ends by mexErrMsgIdAndTxt with a formatted text
//   mode 5: runs out of memory inside the binding layer's entry runner
//   mode 6: stays inside for a moment and returns 1 when another call of
//           the module was inside at the same time, else 0
#include <atomic>
#include <chrono>
#include <cstdint>
#include <new>
#include <thread>

#include "mex.h"
#include "vx/binding.hpp"

static int callsWhileLoaded = 0;
static std::atomic<int> inside{0};

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  ++callsWhileLoaded;
  const int mode = static_cast<int>(mxGetScalar(prhs[0]));
  const mwSize one[2] = {1, 1};
  if (mode == 1) {
    plhs[0] = mxCreateNumericArray(2, one, mxSINGLE_CLASS, mxREAL);
    mxArray* loose = mxCreateCellArray(2, one);
    mxSetCell(loose, 0, mxCreateNumericArray(2, one, mxINT32_CLASS, mxREAL));
    void* memory = mxCalloc(1000, 8);
    static_cast<char*>(memory)[0] = 1;
    mexPrintf("before %s\n", "error");
    mexErrMsgTxt("probe stopped");
  } else if (mode == 2) {
    plhs[0] = mxCreateNumericArray(2, one, mxDOUBLE_CLASS, mxREAL);
    *mxGetPr(plhs[0]) = callsWhileLoaded;
  } else if (mode == 4) {
    mexErrMsgIdAndTxt("vx:probe:guard", "stopped at %d of %s", 3, "five");
  } else if (mode == 6) {
    const int before = inside.fetch_add(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const int after = inside.fetch_sub(1);
    plhs[0] = mxCreateNumericArray(2, one, mxDOUBLE_CLASS, mxREAL);
    *mxGetPr(plhs[0]) = (before != 0 || after != 1) ? 1 : 0;
  } else if (mode == 5) {
    vx::runEntry("vx_HostProbe", [] { throw std::bad_alloc(); });
  } else {
    mexPrintf("a=%d ", 1);
    mexPrintf("b=%.2f\n", 2.5);
    const mwSize dims[2] = {2, 3};
    plhs[0] = mxCreateCellArray(2, dims);
    for (mwIndex i = 0; i < 6; ++i) {
      mxArray* v = mxCreateNumericArray(2, one, mxINT32_CLASS, mxREAL);
      *static_cast<std::int32_t*>(mxGetData(v)) = static_cast<std::int32_t>(i);
      mxSetCell(plhs[0], i, v);
    }
    mxFree(mxCalloc(4, 4));
  }
}
