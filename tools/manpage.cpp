// Writes the program's manual page to the file named by its one argument; run by the build.
#include <cstdio>

#include "app/ManPage.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: fuzzytune_manpage FILE\n", stderr);
        return 2;
    }
    std::FILE* file = std::fopen(argv[1], "w");
    if (file == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    const std::string page = fuzzytune::man_page();
    const bool written = std::fputs(page.c_str(), file) != EOF;
    if (std::fclose(file) != 0 || !written) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
