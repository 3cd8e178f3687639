/*
 * Turns kernels into names and lists the ones this CPU runs, both by reading the kernel table.
 */
#include "dispatch.h"

namespace zarn::series {

const char* kernel_name(kernel k) {
    const kernel_row* r = find_kernel(k);
    return r != nullptr ? r->name : "unknown";
}

std::vector<kernel> available_kernels() {
    std::vector<kernel> ks;
    for (const kernel_row& r : kernel_table())
        if (runnable(r)) ks.push_back(r.id);
    return ks;
}

}  // namespace zarn::series
