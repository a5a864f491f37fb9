/*
 * Gives the break flag its one definition, starting at zero: no break pending.
 */
#include "runtime/host/unix/unix_host.h"

volatile int square_break_pending;
