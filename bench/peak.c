/* Prints the peak resident memory (VmHWM, KiB) of one run of a program in a directory:
 *     peak DIR PROGRAM
 * The program is stopped at its exit, by ptrace, to read the figure of its own address space
 * alone; a child's ru_maxrss would also count the parent it was forked from. */
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    char path[64], line[256];
    long peak = -1;
    int status;
    pid_t pid;
    FILE* f;
    if (argc != 3) return 2;
    pid = fork();
    if (pid == 0) {
        if (chdir(argv[1]) != 0) _exit(2);
        ptrace(PTRACE_TRACEME, 0, 0, 0);
        execl(argv[2], argv[2], (char*)0);
        _exit(2);
    }
    waitpid(pid, &status, 0); /* stopped at the exec */
    ptrace(PTRACE_SETOPTIONS, pid, 0, PTRACE_O_TRACEEXIT);
    ptrace(PTRACE_CONT, pid, 0, 0);
    waitpid(pid, &status, 0); /* stopped at the exit */
    snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
    if ((f = fopen(path, "r")) != NULL) {
        while (fgets(line, sizeof line, f))
            if (strncmp(line, "VmHWM:", 6) == 0) peak = atol(line + 6);
        fclose(f);
    }
    ptrace(PTRACE_CONT, pid, 0, 0);
    waitpid(pid, &status, 0);
    printf("%ld\n", peak);
    return !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
