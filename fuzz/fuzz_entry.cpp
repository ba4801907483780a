// libFuzzer's entry for the target this program was built for.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fuzz/fuzz_machine.h"
#include "fuzz/targets.h"

namespace {

const fuzz::Target& this_target() {
    // The lookup runs on the first input and the static keeps its result for later ones; an
    // unknown name aborts before an input is run.
    static const fuzz::Target* target = [] {
        const fuzz::Target* t = fuzz::find_target(MARQUEL_FUZZ_TARGET);
        if (t == nullptr) {
            std::fprintf(stderr, "no fuzzing target named %s\n", MARQUEL_FUZZ_TARGET);
            std::abort();
        }
        return t;
    }();
    return *target;
}

// run_once takes a plain function pointer, which cannot carry a target, so run_body reads it here;
// set it before calling run_once.
const fuzz::Target* running = nullptr;

void run_body(std::string_view input) { running->body(*running, input); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    running = &this_target();
    fuzz::run_once(run_body, std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
