/*
 * Compiles C source text through the shell and opens the result in this process. The constructor
 * settles built, log and handle before symbol can be called. Addresses from symbol must not be
 * used once the object is gone, because its destructor closes the library.
 */
#pragma once

// An exported C file built as a shared object with the given command and loaded here.

#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "TempFiles.hpp"

namespace fuzzytune::testing {

inline bool have_tool(const std::string& tool) {
    return std::system(("command -v " + tool + " > /dev/null").c_str()) == 0;
}

struct LoadedCFile {
    LoadedCFile(const TempDir& dir, const std::string& text, const std::string& name, const std::string& command) {
        write_file(dir / (name + ".c"), text);
        built = std::system((command + " -fPIC -shared -o " + quote(dir / (name + ".so")) + " " +
                             quote(dir / (name + ".c")) + " 2>" + quote(dir / (name + ".log")))
                                .c_str()) == 0;
        log = read_file(dir / (name + ".log"));
        if (built) {
            // RTLD_NOW makes an unresolved function fail here, leaving handle null though built is
            // true, and not at its first call.
            handle = ::dlopen((dir / (name + ".so")).c_str(), RTLD_NOW | RTLD_LOCAL);
        }
    }
    ~LoadedCFile() {
        if (handle != nullptr) {
            ::dlclose(handle);
        }
    }
    // A copy would close the same handle twice.
    LoadedCFile(const LoadedCFile&) = delete;
    LoadedCFile& operator=(const LoadedCFile&) = delete;
    void* symbol(const char* name) const { return handle != nullptr ? ::dlsym(handle, name) : nullptr; }

    bool built = false;
    std::string log;
    void* handle = nullptr;
};

}  // namespace fuzzytune::testing
