// Counts the largest single allocation the current thread makes while a Largest
// lives: this test program replaces the global operator new to see it.
#pragma once
#include <cstddef>

namespace qx::test {

class Largest {
public:
    Largest();
    ~Largest();
    Largest(const Largest&) = delete;
    Largest& operator=(const Largest&) = delete;
    std::size_t Get() const;
};

}  // namespace qx::test
