// libFuzzer entry for the playlist reader; `make fuzz` builds and runs it.
#include "playlistcheck.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString problem = fuzzing::checkPlaylistBytes(data, size);
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "playlist check: %s\n", qPrintable(problem));
        std::abort();
    }
    return 0;
}
