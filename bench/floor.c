/* The floor: a static C program that makes the same requests as square on a normal run and
 * nothing else. It installs the same signal settings, asks the same device query, opens,
 * checks, reads in 128-byte requests, writes and closes the same way. */
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "floor_number.h"

static void on_sigint(int signal_number) { (void)signal_number; }

int main(void) {
    struct sigaction action = {0}, ignore = {0}, saved;
    struct stat info;
    char buffer[128], digits[FLOOR_DIGITS];
    struct floor_number number = {0, 0};
    long n;
    int in, out, first;

    action.sa_handler = on_sigint;
    sigaction(SIGINT, &action, &saved);
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, 0);
    sigaction(SIGXFSZ, &ignore, 0);
    fstat(1, &info);

    in = open("input.txt", O_RDONLY | O_NOCTTY);
    fstat(in, &info);
    out = open("output.txt", O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY, 0666);
    fstat(out, &info);
    while ((n = read(in, buffer, sizeof buffer)) > 0)
        floor_take(&number, buffer, n);
    close(in);
    first = floor_square_digits(&number, digits);
    write(out, digits + first, FLOOR_DIGITS - first);
    close(out);
    sigaction(SIGINT, &saved, 0);
    _exit(0);
}
