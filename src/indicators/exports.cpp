#include <zarn.h>

#include "pipelines.h"

// A 32-bit Windows host guarantees only 4-byte stack alignment; realign on
// entry so that SSE spills inside the library stay aligned.
#if defined(__i386__) && defined(__GNUC__)
#define ZARN_ENTRY __attribute__((force_align_arg_pointer))
#else
#define ZARN_ENTRY
#endif

extern "C" {

ZARN_API ZARN_ENTRY void ZARN_CALL Zarn_Avg_Vel(const float* Input, int Length, int Smooth,
                                                int Count, float* Output) {
    zarn::indicators::avg_vel(Input, Length, Smooth, Count, Output,
                              zarn::series::selected_kernel(Length, Count));
}

ZARN_API ZARN_ENTRY void ZARN_CALL Zarn_Avg_Acc(const float* Input, int Length, int Smooth,
                                                int Count, float* Output) {
    using namespace zarn::indicators;
    float* scratch = acceleration_has_values(Length, Count) ? allocate_scratch(Count) : nullptr;
    avg_acc(Input, Length, Smooth, Count, Output, scratch,
            zarn::series::selected_kernel(Length, Count));
    release_scratch(scratch);
}

}  // extern "C"
