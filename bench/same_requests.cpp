// The limit on each Linux processor with stubs: a program with the release program's own
// entry and system-call stubs and no library, that makes exactly the requests square makes on
// a normal run on "12", in the same order, and nothing else. The benchmarks check that the two
// make the same requests before they measure.
#include "runtime/host/linux/linux_requests.h"

#include <signal.h>

#include "bench/floor_number.h"

namespace {

using namespace os::arch;

void on_break(int, siginfo_t*, void*) {}

} // namespace

int main() {
    const KernelSigaction take =
        signal_action(reinterpret_cast<unsigned long>(on_break), SA_SIGINFO);
    const KernelSigaction ignore = signal_action(reinterpret_cast<unsigned long>(SIG_IGN), 0);
    KernelSigaction saved = {};
    set_signal(SIGINT, &take, &saved);
    set_signal(SIGPIPE, &ignore, nullptr);
    set_signal(SIGXFSZ, &ignore, nullptr);

    KernelStat info;
    const long status = reinterpret_cast<long>(&info);
    system_call(SYS_FSTAT, 1, status);
    const long in =
        system_call(SYS_openat, AT_FDCWD, reinterpret_cast<long>("input.txt"), open_flags(true));
    system_call(SYS_FSTAT, in, status);
    const long out = system_call(SYS_openat, AT_FDCWD, reinterpret_cast<long>("output.txt"),
                                 open_flags(false), 0666);
    system_call(SYS_FSTAT, out, status);

    char buffer[128], digits[FLOOR_DIGITS];
    floor_number number = {0, 0};
    const long count = system_call(SYS_read, in, reinterpret_cast<long>(buffer), sizeof buffer);
    if (count > 0) floor_take(&number, buffer, count);
    system_call(SYS_close, in);
    const int first = floor_square_digits(&number, digits);
    system_call(SYS_write, out, reinterpret_cast<long>(digits + first), FLOOR_DIGITS - first);
    system_call(SYS_close, out);
    for (;;)
        system_call(SYS_exit_group, 0);
}
