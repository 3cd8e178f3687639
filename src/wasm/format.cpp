// vsnprintf for the two WebAssembly modules, with the conversions the
// engine's error texts use: %d %i %u with the l, ll and z sizes, %s with a
// precision, and %%. wasi-libc's own links its stderr (for a message about
// the floating-point conversions it leaves out), and with it WASI's file
// imports, which a module loaded with no imports cannot have; it is also
// several times the size. A conversion outside that set is copied as
// written.
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <type_traits>

// The library's float model, as every source of it: the refusal of x87
// arithmetic (this file has none; the rule is for every file).
#include "series/float_model.h"

namespace {

// The characters of a text into out[0, size - 1], counting them all.
struct sink {
    char* out;
    std::size_t size;
    std::size_t count = 0;
    void put(char c) {
        if (count + 1 < size) out[count] = c;
        ++count;
    }
};

void put_decimal(sink& s, unsigned long long v) {
    char digits[20];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n > 0) s.put(digits[--n]);
}

}  // namespace

extern "C" int vsnprintf(char* out, std::size_t size, const char* format, va_list args) {
    sink s{out, size};
    for (const char* f = format; *f != '\0'; ++f) {
        if (*f != '%') {
            s.put(*f);
            continue;
        }
        const char* start = f++;
        long precision = -1;
        if (*f == '.') {
            precision = 0;
            for (++f; *f >= '0' && *f <= '9'; ++f) precision = precision * 10 + (*f - '0');
        }
        int longs = 0;
        bool sized = false;
        for (; *f == 'l'; ++f) ++longs;
        if (*f == 'z') {
            sized = true;
            ++f;
        }
        if (*f == 'd' || *f == 'i') {
            const long long v = longs >= 2 ? va_arg(args, long long)
                                : longs == 1 ? va_arg(args, long)
                                : sized ? va_arg(args, std::make_signed_t<std::size_t>)
                                        : va_arg(args, int);
            if (v < 0) s.put('-');
            put_decimal(s, v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v));
        } else if (*f == 'u') {
            put_decimal(s, longs >= 2 ? va_arg(args, unsigned long long)
                           : longs == 1 ? va_arg(args, unsigned long)
                           : sized ? va_arg(args, std::size_t)
                                   : va_arg(args, unsigned));
        } else if (*f == 's') {
            const char* text = va_arg(args, const char*);
            if (text == nullptr) text = "(null)";
            for (long k = 0; text[k] != '\0' && (precision < 0 || k < precision); ++k) s.put(text[k]);
        } else if (*f == '%' && f == start + 1) {
            s.put('%');
        } else {
            for (const char* p = start; p <= f && *p != '\0'; ++p) s.put(*p);
            if (*f == '\0') break;
        }
    }
    if (size > 0) out[s.count < size ? s.count : size - 1] = '\0';
    return static_cast<int>(s.count);
}
