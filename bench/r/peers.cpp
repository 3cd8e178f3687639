// The R package's peers in bench/r/avg_vel.R, compiled by Rcpp::sourceCpp,
// and its clock: the C call itself (Zarn_Avg_Vel of the default build's libzarn.so, on
// binary32 arrays made once, so that its time is the computation alone), and
// the small Rcpp loop an R user would write: the definition, bar by bar, in
// binary32.
#include <Rcpp.h>

#include <dlfcn.h>

#include <chrono>
#include <vector>

using avg_fn = void(const float*, int, int, int, float*);

// A clock finer than system.time()'s milliseconds, in seconds.
// [[Rcpp::export]]
double now_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The best time of one call of `name` (Zarn_Avg_Vel or Zarn_Avg_Acc) over
// x, in seconds, out of `runs` calls.
// [[Rcpp::export]]
double c_call_seconds(std::string library, std::string name, Rcpp::NumericVector x, int length,
                      int smooth, int runs) {
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) Rcpp::stop("cannot load %s: %s", library, dlerror());
    auto* f = reinterpret_cast<avg_fn*>(dlsym(handle, name.c_str()));
    if (f == nullptr) Rcpp::stop("%s has no %s", library, name);
    const int n = static_cast<int>(x.size());
    std::vector<float> in(x.begin(), x.end()), out(n);
    f(in.data(), length, smooth, n, out.data());  // pages in, kernel chosen
    double best = 1e300;
    for (int r = 0; r < runs; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        f(in.data(), length, smooth, n, out.data());
        const std::chrono::duration<double> t = std::chrono::steady_clock::now() - t0;
        if (t.count() < best) best = t.count();
    }
    return best;
}

// The velocity as the definition says it, bar by bar; NA where there is
// no value.
// [[Rcpp::export]]
Rcpp::NumericVector rcpp_avg_vel(Rcpp::NumericVector x, int length, int smooth) {
    const R_xlen_t n = x.size();
    std::vector<float> v(x.begin(), x.end());
    Rcpp::NumericVector out(n, NA_REAL);
    const float alpha = 2.0f / (static_cast<float>(smooth) + 1.0f), keep = 1.0f - alpha;
    float previous = 0.0f;
    for (R_xlen_t j = length; j < n; ++j) {
        float s = 0.0f;
        for (int k = 1; k <= length; ++k) s = (v[j] - v[j - k]) / static_cast<float>(k) + s;
        s /= static_cast<float>(length);
        if (j == length) {
            previous = s;
            out[j] = s;
        } else {
            previous = s * alpha + keep * previous;
            out[j] = ((100.0f * previous) / static_cast<float>(length)) * 2.0f;
        }
    }
    return out;
}
