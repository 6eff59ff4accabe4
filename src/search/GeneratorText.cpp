#include "search/GeneratorText.hpp"

#include <cstdint>
#include <cstring>

namespace fuzzytune {

namespace {
constexpr std::size_t kWords = 624;
// The shortest text: 624 one-digit words, the position, spaces between; the longest: ten
// digits each.
constexpr std::uint64_t kShortest = 2 * (kWords + 1) - 1;
constexpr std::uint64_t kLongest = 11 * (kWords + 1) - 1;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

enum class Text { other, sound, unsound };

// The text of `length` bytes at `at`: a generator's that holds what a generator can, one
// that does not, or no generator's.
Text read_text(const char* at, std::size_t length) {
    std::size_t count = 0;
    bool sound = true;
    std::size_t k = 0;
    while (k < length) {
        if (!is_digit(at[k])) {
            return Text::other;
        }
        std::uint64_t value = 0;
        std::size_t digits = 0;
        for (; k < length && is_digit(at[k]); ++k, ++digits) {
            if (digits < 11) {
                value = value * 10 + static_cast<std::uint64_t>(at[k] - '0');
            }
        }
        const std::uint64_t limit = count < kWords ? 0xffffffffULL : kWords;
        sound = sound && digits <= 10 && value <= limit;
        ++count;
        if (k < length) {
            if (at[k] != ' ') {
                return Text::other;
            }
            ++k;
            if (k == length) {
                return Text::other;
            }
        }
    }
    if (count != kWords + 1) {
        return Text::other;
    }
    return sound ? Text::sound : Text::unsound;
}
}  // namespace

bool generator_texts_sound(const std::string& bytes) {
    // The archive writes a text's length as the processor's size_t (4 bytes on 32-bit ARM).
    constexpr std::size_t kLength = sizeof(std::size_t);
    for (std::size_t at = 0; at + kLength < bytes.size(); ++at) {
        std::size_t length = 0;
        std::memcpy(&length, bytes.data() + at, kLength);
        if (length < kShortest || length > kLongest || length > bytes.size() - at - kLength ||
            !is_digit(bytes[at + kLength])) {
            continue;
        }
        if (read_text(bytes.data() + at + kLength, length) == Text::unsound) {
            return false;
        }
    }
    return true;
}

}  // namespace fuzzytune
