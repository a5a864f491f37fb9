// A program started at the release program's own entry, with a static constructor: it ends
// with status 0 only if the constructor ran before main.
#include "runtime/os_services.h"

namespace {

bool constructed;

struct SetsTheFlag {
    SetsTheFlag() { constructed = true; }
};

SetsTheFlag at_start;

} // namespace

extern "C" int main() {
    os::exit_process(constructed ? 0 : 1);
}
