#include <cstdio>
#include <string>
#include <vector>

#include "app/ProcessSetup.hpp"
#include "app/App.hpp"

int main(int argc, char** argv) {
    fuzzytune::prepare_process();
    const std::vector<std::string> args(argv + 1, argv + argc);
    return fuzzytune::run_program(args, stdin, stdout, stderr);
}
