#pragma once

#include <chrono>

namespace fuzzytune {

// Paces a file that is replaced as a run goes on: the first write is due at once, later ones
// when a second has passed since the last, so a long run of fast generations does not spend
// its time rewriting files.
class WriteThrottle {
public:
    bool due() const {
        return !written_ || std::chrono::steady_clock::now() - last_write_ >= std::chrono::seconds(1);
    }
    void wrote() {
        written_ = true;
        last_write_ = std::chrono::steady_clock::now();
    }

private:
    bool written_ = false;
    std::chrono::steady_clock::time_point last_write_{};
};

}  // namespace fuzzytune
