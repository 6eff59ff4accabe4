#include "tuner/App.hpp"

#include <new>

#include "tuner/CommandLine.hpp"
#include "tuner/Dialogue.hpp"
#include "tuner/Failure.hpp"
#include "tuner/GeneticAlgorithm.hpp"
#include "tuner/PopulationStore.hpp"

namespace fuzzytune {

int run_program(const std::vector<std::string>& args, std::FILE* in, std::FILE* out,
                std::FILE* err) {
    try {
        const Options options = parse_command_line(args);
        if (options.help || options.version) {
            std::fputs(options.help ? kUsage : kVersion, out);
            return 0;
        }
        const Settings settings = ask_settings(in, out);
        validate_settings(settings);
        PopulationStore pop(settings.pop_size);
        const std::string folder = ask_folder(in, out);
        const RunOutput output{folder + "/Veltrano_Genetic_Algorithm.txt", out, err};
        GeneticAlgorithm(settings, pop, options, output);
        return 0;
    } catch (const Failure& failure) {
        std::fflush(out);
        std::fprintf(err, "fuzzytune: %s\n", failure.what());
        return failure.status();
    } catch (const std::bad_alloc&) {
        std::fflush(out);
        std::fprintf(err, "fuzzytune: out of memory\n");
        return kExitIo;
    }
}

}  // namespace fuzzytune
