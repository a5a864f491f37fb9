// The process entry on hosted builds. The command line is ignored.
#include "app/square_program.h"

int main() {
    app::square_program();
}
