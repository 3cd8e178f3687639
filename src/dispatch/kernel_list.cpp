/*
 * Scans the kernel table for a kernel's name or the runnable ids.
 */
#include "dispatch.h"

namespace zarn::series {

const char* kernel_name(kernel k) {
    for (const kernel_row& r : kernel_table())
        if (r.id == k) return r.name;
    // Reached for a kernel this build lacks, such as neon on x86.
    return "unknown";
}

std::vector<kernel> available_kernels() {
    std::vector<kernel> ks;
    for (const kernel_row& r : kernel_table())
        if (r.runnable()) ks.push_back(r.id);
    return ks;
}

}  // namespace zarn::series
