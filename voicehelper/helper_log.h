// The helper's messages: fixed one-line texts on standard error (or on the descriptor a test
// hands in), each written with a single write so lines never interleave.
#pragma once

namespace padlark::voicehelper {

class HelperLog {
public:
    explicit HelperLog(int fd = 2) : fd_(fd) {}
    void line(const char* format, ...) const __attribute__((format(printf, 2, 3)));

private:
    int fd_;
};

}  // namespace padlark::voicehelper
