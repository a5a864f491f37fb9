// The process entry. The command line is ignored. Declared with C linkage since the entry
// that calls it may be the program's own, in a build where main is not special.
#include "app/square_program.h"

extern "C" int main() { app::square_program(); }
