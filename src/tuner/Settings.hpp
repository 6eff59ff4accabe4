#pragma once

namespace fuzzytune {

// The four integers of a run, as the dialogue sets them and the files record them.
struct Settings {
    int pop_size = 0;
    int mutation = 0;
    int new_pop = 0;
    int iteration = 0;
};

}  // namespace fuzzytune
