// The reader's lines from a seekable stdio stream (not in the wasm modules,
// which read from memory).
#include <cerrno>
#include <cstring>

#include "csv.h"

#if !defined(_WIN32)
#include <sys/types.h>
#endif

namespace zarn::csv {

// A buffer size of 0 is raised to 1, because fill takes a read of no bytes as the end of the file
// or an error.
file_lines::file_lines(std::FILE* file, std::string name, std::size_t buffer_size, std::size_t max_line)
    : file_(file), buffer_(std::max<std::size_t>(buffer_size, 1)) {
    name_ = std::move(name);
    max_line_ = max_line;
    // The first block, and the first line end in it (or up to the line
    // bound past it): a lone CR means CR-only line ends.
    if (!rewind()) return;
    head_.resize(head_size);
    head_.resize(std::fread(head_.data(), 1, head_.size(), file_));
    const std::size_t end = head_.find_first_of("\r\n");
    if (end != std::string::npos) {
        if (head_[end] == '\r') {
            if (end + 1 < head_.size()) {
                cr_only_ = head_[end + 1] != '\n';
            } else {
                // The CR is the last byte of the head, so one more byte decides. The end of the
                // file counts as "not a newline" and so as CR-only.
                cr_only_ = std::getc(file_) != '\n';
            }
        }
    } else if (head_.size() == head_size) {
        // When the line bound ends the search, c holds an ordinary byte or this 0, so cr_only_ is
        // left alone.
        int c = 0;
        std::size_t n = head_.size();
        while (n <= max_line_ && (c = std::getc(file_)) != EOF && c != '\r' && c != '\n') ++n;
        if (c == '\r') cr_only_ = std::getc(file_) != '\n';
    }
    // The probing moved the stream, and fill reads from wherever it stands.
    rewind();
}

bool file_lines::fill() {
    if (done_) return false;
    at_ = 0;
    end_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    if (end_ > 0) return true;
    done_ = true;
    if (std::ferror(file_)) return fail("read", "cannot read " + name_ + ": " + std::strerror(errno));
    return false;
}

// The view points into buffer_ or line_ and holds until the next call. A line split over two
// blocks is joined in line_: "12" at the end of one and "3\n" in the next give "123".
bool file_lines::next(std::string_view& line) {
    if (failed_) return false;
    line_.clear();
    bool any = false;
    const char end_char = cr_only_ ? '\r' : '\n';
    while (true) {
        // With nothing read since the last line end, any is false, so a final newline adds no
        // empty line.
        if (at_ == end_ && !fill()) {
            if (failed_) return false;
            line = line_;
            position_ += line_.size();
            if (any) ++lines_read_;
            return any;
        }
        any = true;
        const char* start = buffer_.data() + at_;
        const auto* newline = static_cast<const char*>(std::memchr(start, end_char, end_ - at_));
        if (newline == nullptr) {
            line_.append(start, end_ - at_);
            at_ = end_;
            if (line_.size() > max_line_) return too_long(lines_read_ + 1);
            continue;
        }
        const auto length = static_cast<std::size_t>(newline - start);
        at_ += length + 1;
        if (line_.empty()) {
            line = std::string_view(start, length);
        } else {
            line_.append(start, length);
            line = line_;
        }
        ++lines_read_;
        // The extra byte is allowed only for the CR of a CRLF, which stays in the view.
        if (line.size() > max_line_ + 1 || (line.size() == max_line_ + 1 && line.back() != '\r'))
            return too_long(lines_read_);
        position_ += line.size() + 1;
        return true;
    }
}

bool file_lines::rewind() {
    if (std::fseek(file_, 0, SEEK_SET) != 0)
        return fail("read", "cannot read " + name_ + " again: " + std::strerror(errno));
    // fseek clears the end-of-file mark but not the error mark, which fill would report again.
    std::clearerr(file_);
    at_ = end_ = 0;
    position_ = 0;
    lines_read_ = 0;
    done_ = false;
    // An earlier failure sticks, even when the seek works.
    return !failed_;
}

bool file_lines::read_range(std::uint64_t begin, std::uint64_t end, std::string& out) {
    out.resize(static_cast<std::size_t>(end - begin));
#if defined(_WIN32)
    const int sought = _fseeki64(file_, static_cast<__int64>(begin), SEEK_SET);
#else
    const int sought = fseeko(file_, static_cast<off_t>(begin), SEEK_SET);
#endif
    at_ = end_ = 0;
    // An empty buffer marked done makes next return false until rewind, so lines are not read from
    // the middle of the file.
    done_ = true;
    if (sought != 0 || std::fread(out.data(), 1, out.size(), file_) != out.size())
        return fail("read", "cannot read " + name_ + " again: " + std::strerror(errno));
    return true;
}

}  // namespace zarn::csv
