/*
 * Passes whole files as strings and gives tests folders of their own. TempDir joins names into
 * paths for the file helpers. Shell commands, its own cleanup included, take such paths through
 * quote.
 */
#pragma once

// Scratch folders and whole-file reads and writes, for tests of any layer.

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fuzzytune::testing {

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as empty text.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A closing newline adds no empty line: "a\nb\n" gives two lines, as "a\nb" does.
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

inline std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        // A single quote ends the quoted part, adds an escaped quote and reopens it: it's becomes
        // 'it'\''s'.
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

// A fresh folder per test, removed afterwards.
class TempDir {
public:
    TempDir() {
        std::string pattern = ::testing::TempDir() + "/fuzzytune-XXXXXX";
        path_ = ::mkdtemp(pattern.data());
    }
    // Write permission is restored first, since rm may fail to empty a read-only folder.
    ~TempDir() { std::system(("chmod -R u+w " + quote(path_) + " 2>/dev/null; rm -rf " + quote(path_)).c_str()); }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

}  // namespace fuzzytune::testing
