// vsnprintf for the two WebAssembly modules. wasi-libc's own links its
// stderr (for a message about the floating-point conversions it leaves out)
// and with it WASI's file imports, which a module loaded with no imports
// cannot have, and 15 KB more. This one has what the
// engine's error texts and the price-file reader use: the flags -, 0 and #,
// a width and a precision (numbers or *), the sizes hh, h, l, ll, z, j and t,
// and %d %i %u %x %X %o %c %s %p %%. A floating-point conversion, or any
// other, is copied as written.
// Nothing for any other target but the test that checks the formatter
// natively (tests/wasm): a build that compiles every file of src/ gets none
// of it.
#if defined(__wasm__) || defined(ZARN_WASM_FORMAT_TEST)
#include <cstdarg>
#include <cstddef>
#include <cstdint>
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
    void pad(char c, long n) {
        for (; n > 0; --n) put(c);
    }
};

// The flags, width and precision of one conversion of a format string.
struct conversion {
    bool left = false;  // '-': pad on the right
    bool zeros = false; // '0': pad numbers with zeros
    bool alternate = false;  // '#': 0x before a hex number, 0 before an octal one
    long width = 0;
    long precision = -1;
};

// digits of v in base, least significant first, into buffer; their count.
int digits_of(unsigned long long v, unsigned base, bool upper, char* buffer) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    int n = 0;
    do {
        buffer[n++] = set[v % base];
        v /= base;
    } while (v != 0);
    return n;
}

void put_number(sink& s, const conversion& f, bool negative, unsigned long long magnitude, unsigned base,
                bool upper, const char* prefix) {
    char buffer[24];
    int n = digits_of(magnitude, base, upper, buffer);
    if (f.precision == 0 && magnitude == 0) n = 0;  // "%.0d" of 0 is nothing
    const long least = f.precision > n ? f.precision : n;
    long prefix_length = negative ? 1 : 0;
    for (const char* p = prefix; *p != '\0'; ++p) ++prefix_length;
    const long pad = f.width - least - prefix_length;
    const bool zeros = f.zeros && !f.left && f.precision < 0;
    if (!f.left && !zeros) s.pad(' ', pad);
    if (negative) s.put('-');
    for (const char* p = prefix; *p != '\0'; ++p) s.put(*p);
    if (zeros) s.pad('0', pad);
    s.pad('0', least - n);
    while (n > 0) s.put(buffer[--n]);
    if (f.left) s.pad(' ', pad);
}

}  // namespace

// Under its own name too, for the native test against the host's snprintf
// (tests/wasm/).
extern "C" int zarn_wasm_vsnprintf(char* out, std::size_t size, const char* format, va_list args) {
    sink s{out, size};
    for (const char* f = format; *f != '\0'; ++f) {
        if (*f != '%') {
            s.put(*f);
            continue;
        }
        const char* start = f++;
        conversion p;
        for (;; ++f) {
            if (*f == '-') p.left = true;
            else if (*f == '0') p.zeros = true;
            else if (*f == '#') p.alternate = true;
            else if (*f != '+' && *f != ' ') break;
        }
        if (*f == '*') {
            p.width = va_arg(args, int);
            if (p.width < 0) {
                p.left = true;
                p.width = -p.width;
            }
            ++f;
        } else {
            for (; *f >= '0' && *f <= '9'; ++f) p.width = p.width * 10 + (*f - '0');
        }
        if (*f == '.') {
            ++f;
            p.precision = 0;
            if (*f == '*') {
                p.precision = va_arg(args, int);
                ++f;
            } else {
                for (; *f >= '0' && *f <= '9'; ++f) p.precision = p.precision * 10 + (*f - '0');
            }
        }
        // The argument's size: 2 for long long (and intmax_t), 1 for long,
        // 3 for size_t or ptrdiff_t, 0 for int; -1 short and -2 char, which
        // come promoted to int and are narrowed back.
        int size_class = 0;
        if (*f == 'h') {
            size_class = f[1] == 'h' ? -2 : -1;
            f += -size_class;
        } else if (*f == 'l') {
            size_class = f[1] == 'l' ? 2 : 1;
            f += size_class;
        } else if (*f == 'j') {
            size_class = 2;
            ++f;
        } else if (*f == 'z' || *f == 't') {
            size_class = 3;
            ++f;
        }
        const char c = *f;
        if (c == 'd' || c == 'i') {
            const long long v = size_class == 2   ? va_arg(args, long long)
                                : size_class == 1 ? va_arg(args, long)
                                : size_class == 3 ? va_arg(args, std::make_signed_t<std::size_t>)
                                : size_class == -1 ? static_cast<short>(va_arg(args, int))
                                : size_class == -2 ? static_cast<signed char>(va_arg(args, int))
                                                  : va_arg(args, int);
            const unsigned long long magnitude =
                v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
            put_number(s, p, v < 0, magnitude, 10, false, "");
        } else if (c == 'u' || c == 'x' || c == 'X' || c == 'o') {
            const unsigned long long v = size_class == 2   ? va_arg(args, unsigned long long)
                                         : size_class == 1 ? va_arg(args, unsigned long)
                                         : size_class == 3 ? va_arg(args, std::size_t)
                                         : size_class == -1 ? static_cast<unsigned short>(va_arg(args, unsigned))
                                         : size_class == -2 ? static_cast<unsigned char>(va_arg(args, unsigned))
                                                           : va_arg(args, unsigned);
            const char* prefix = !p.alternate || v == 0 ? "" : c == 'x' ? "0x" : c == 'X' ? "0X" : c == 'o' ? "0" : "";
            put_number(s, p, false, v, c == 'u' ? 10 : c == 'o' ? 8 : 16, c == 'X', prefix);
        } else if (c == 'p') {
            put_number(s, p, false, reinterpret_cast<std::uintptr_t>(va_arg(args, void*)), 16, false, "0x");
        } else if (c == 'c') {
            if (!p.left) s.pad(' ', p.width - 1);
            s.put(static_cast<char>(va_arg(args, int)));
            if (p.left) s.pad(' ', p.width - 1);
        } else if (c == 's') {
            const char* text = va_arg(args, const char*);
            if (text == nullptr) text = "(null)";
            long n = 0;
            while (text[n] != '\0' && (p.precision < 0 || n < p.precision)) ++n;
            if (!p.left) s.pad(' ', p.width - n);
            for (long k = 0; k < n; ++k) s.put(text[k]);
            if (p.left) s.pad(' ', p.width - n);
        } else if (c == '%' && f == start + 1) {
            s.put('%');
        } else {
            for (const char* q = start; q <= f && *q != '\0'; ++q) s.put(*q);
            if (c == '\0') break;
        }
    }
    if (size > 0) out[s.count < size ? s.count : size - 1] = '\0';
    return static_cast<int>(s.count);
}

#if defined(__wasm__)
extern "C" int vsnprintf(char* out, std::size_t size, const char* format, va_list args) {
    return zarn_wasm_vsnprintf(out, size, format, args);
}
#endif
#endif  // __wasm__ || ZARN_WASM_FORMAT_TEST
