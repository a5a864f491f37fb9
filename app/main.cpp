// The process entry. The command line is ignored. Declared with C linkage since the entry
// that calls it may be the program's own, in a build where main is not special.
#include "app/square_program.h"
#include "app/version.h"

// The program takes no options, so it cannot print its version; the version stands in the
// file itself, for `strings` or a package's checks to find.
extern "C" [[gnu::used]] const char square_version[] = "square " SQUARE_VERSION;

extern "C" int main() {
    app::square_program();
}
