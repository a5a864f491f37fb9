/* Runs two programs alternately in a directory, RUNS times each, and prints for each the
 * median wall time of one run in microseconds, its ru_maxrss in KiB (which also counts this
 * process, the one it was spawned from: see peak.c), and the median processor time (user
 * and system) of one run in microseconds:
 *     runner RUNS DIR PROGRAM_A PROGRAM_B
 * Alternating keeps both equally exposed to whatever else the machine is doing. */
#define _GNU_SOURCE
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

static int by_value(const void* a, const void* b) {
    double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

static double run_once(const char* program, long* peak_kib, double* cpu_us) {
    struct timespec start, end;
    struct rusage usage;
    char* argv[] = {(char*)program, 0};
    pid_t pid;
    int status;
    clock_gettime(CLOCK_MONOTONIC, &start);
    if (posix_spawn(&pid, program, 0, 0, argv, environ) != 0) exit(2);
    wait4(pid, &status, 0, &usage);
    clock_gettime(CLOCK_MONOTONIC, &end);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "%s failed\n", program);
        exit(2);
    }
    if (usage.ru_maxrss > *peak_kib) *peak_kib = usage.ru_maxrss;
    *cpu_us = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 + usage.ru_utime.tv_usec +
              usage.ru_stime.tv_usec;
    return (end.tv_sec - start.tv_sec) * 1e6 + (end.tv_nsec - start.tv_nsec) / 1e3;
}

int main(int argc, char** argv) {
    int runs, i, k;
    double* times[2];
    double* cpu[2];
    long peak[2] = {0, 0};
    if (argc != 5) return 2;
    runs = atoi(argv[1]);
    if (chdir(argv[2]) != 0) return 2;
    for (k = 0; k < 2; ++k) {
        times[k] = malloc(sizeof(double) * runs);
        cpu[k] = malloc(sizeof(double) * runs);
    }
    for (i = 0; i < runs; ++i) {
        /* A then B, then B then A, so that neither always runs second. */
        for (k = 0; k < 2; ++k) {
            int which = (i + k) % 2;
            times[which][i] = run_once(argv[3 + which], &peak[which], &cpu[which][i]);
        }
    }
    for (k = 0; k < 2; ++k) {
        qsort(times[k], runs, sizeof(double), by_value);
        qsort(cpu[k], runs, sizeof(double), by_value);
        printf("%.2f %ld %.2f\n", times[k][runs / 2], peak[k], cpu[k][runs / 2]);
    }
    return 0;
}
