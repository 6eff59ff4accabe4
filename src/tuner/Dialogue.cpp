#include "tuner/Dialogue.hpp"

#include <climits>

#include "io/Failure.hpp"

namespace fuzzytune {

namespace {
constexpr int kLineCapacity = 99;

// Whitespace as the C locale's isspace has it.
bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

struct Conversion {
    int value = 0;
    bool accepted = false;
};

// Base-10 conversion as strtol does it, on the text up to the first NUL.
Conversion convert(const char* text) {
    int i = 0;
    while (is_space(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') {
        negative = text[i] == '-';
        ++i;
    }
    long long magnitude = 0;
    const int first_digit = i;
    while (text[i] >= '0' && text[i] <= '9') {
        if (magnitude <= static_cast<long long>(INT_MAX) + 1) {
            magnitude = magnitude * 10 + (text[i] - '0');
        }
        ++i;
    }
    Conversion result;
    if (i == first_digit) {
        return result;
    }
    long long value = negative ? -magnitude : magnitude;
    if (value > INT_MAX) {
        value = INT_MAX;
    } else if (value < INT_MIN) {
        value = INT_MIN;
    }
    result.value = static_cast<int>(value);
    result.accepted = text[i] == '\n';
    return result;
}

void prompt(std::FILE* out, const char* text) {
    std::fputs(text, out);
    std::fflush(out);
}
}  // namespace

int getint(std::FILE* in, const char* setting) {
    bool read_any = false;
    int last = 0;
    for (;;) {
        char line[kLineCapacity + 1];
        int length = 0;
        int c = 0;
        while (length < kLineCapacity && (c = std::getc(in)) != EOF) {
            line[length++] = static_cast<char>(c);
            if (c == '\n') {
                break;
            }
        }
        if (length == 0) {
            if (!read_any) {
                throw Failure(kExitUsage,
                              std::string("input ended before ") + setting + " was given");
            }
            return last;
        }
        line[length] = '\0';
        read_any = true;
        const Conversion conversion = convert(line);
        last = conversion.value;
        if (conversion.accepted) {
            return conversion.value;
        }
    }
}

std::string read_folder_token(std::FILE* in) {
    int c = std::getc(in);
    while (c != EOF && is_space(c)) {
        c = std::getc(in);
    }
    if (c == EOF) {
        throw Failure(kExitUsage, "input ended before the output folder was given");
    }
    std::string token;
    while (c != EOF && !is_space(c)) {
        if (c == '\0') {
            throw Failure(kExitUsage, "the output folder holds a NUL byte");
        }
        token += static_cast<char>(c);
        c = std::getc(in);
    }
    return token;
}

Settings ask_settings(std::FILE* in, std::FILE* out) {
    Settings s;
    prompt(out, " Enter Total Population Size for Genetic Algorithm : ");
    s.pop_size = getint(in, "pop_size");
    prompt(out, "\n Enter Population Size for Mutation : ");
    s.mutation = getint(in, "mutation");
    prompt(out, "\n Enter Population Size for create New Population : ");
    s.new_pop = getint(in, "new_pop");
    prompt(out, "\n Enter Iteration for Genetic Algorithm : ");
    s.iteration = getint(in, "iteration");
    return s;
}

std::string ask_folder(std::FILE* in, std::FILE* out) {
    prompt(out, "\nPlease Enter The Address for Output File(e.g: C:/Folder or D:/) :\n - ");
    return read_folder_token(in);
}

}  // namespace fuzzytune
