// A two-way binding: what a control shows and what it writes back.
#pragma once

#include <functional>

namespace padlark::settings {

template <typename T>
struct Binding {
    std::function<T()> get;
    std::function<void(const T&)> set;
};

}  // namespace padlark::settings
