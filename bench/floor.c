/* The floor: a static C program that makes the same requests as square on a normal run and
 * nothing else. It installs the same signal settings, asks the same device query, opens,
 * checks, reads in 128-byte requests, writes and closes the same way. */
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

static void on_sigint(int signal_number) { (void)signal_number; }

int main(void) {
    struct sigaction action = {0}, ignore = {0}, saved;
    struct stat info;
    char buffer[128], digits[8];
    long value = 0, negative = 0, n, i;
    int in, out;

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
        for (i = 0; i < n; ++i) {
            if (buffer[i] == '-') negative = 1;
            else if (buffer[i] >= '0' && buffer[i] <= '9') value = value * 10 + buffer[i] - '0';
        }
    close(in);
    value = (short)(negative ? -value : value);
    value = (short)(value * value);
    i = sizeof digits;
    negative = value < 0;
    if (negative) value = -value;
    do digits[--i] = (char)('0' + value % 10); while ((value /= 10) != 0);
    if (negative) digits[--i] = '-';
    write(out, digits + i, sizeof digits - i);
    close(out);
    sigaction(SIGINT, &saved, 0);
    _exit(0);
}
