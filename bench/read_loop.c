/* The scaling baseline: reads "input.txt" to its end in 128-byte requests, nothing else. */
#include <fcntl.h>
#include <unistd.h>

int main(void) {
    char buffer[128];
    int in = open("input.txt", O_RDONLY);
    while (read(in, buffer, sizeof buffer) > 0) {
    }
    close(in);
    _exit(0);
}
