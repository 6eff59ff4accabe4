#pragma once

namespace fuzzytune {

// Run first of all. Descriptors 0, 1 and 2 that are closed get /dev/null, opened so that they
// still fail as a closed one does (stdin for writing only, stdout and stderr for reading
// only): no file the program opens later can take their place. SIGPIPE and SIGXFSZ are
// ignored, so a reader that went away and a file-size limit show as write errors (EPIPE,
// EFBIG) that the program handles.
void prepare_process();

}  // namespace fuzzytune
