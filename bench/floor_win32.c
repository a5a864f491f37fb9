/* The Windows floor: a program with its own entry and no C run-time, like square.exe, that
 * makes the same kernel32 requests as square.exe on a normal run and nothing else: the same
 * break handler set-up, device queries, opens, one 128-byte read, a write and the closes. */
#include <windows.h>

#include "floor_number.h"

static BOOL WINAPI on_break(DWORD event) {
    (void)event;
    return TRUE;
}

void floor_start(void) {
    static CRITICAL_SECTION lock;
    HANDLE thread, in, out;
    char buffer[128], digits[FLOOR_DIGITS];
    struct floor_number number = {0, 0};
    DWORD n, written;
    int first;

    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &thread, 0,
                    FALSE, DUPLICATE_SAME_ACCESS);
    InitializeCriticalSection(&lock);
    SetConsoleCtrlHandler(on_break, TRUE);
    GetFileType(GetStdHandle(STD_OUTPUT_HANDLE));
    in = CreateFileA("input.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, 0,
                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
    out = CreateFileA("output.txt", GENERIC_WRITE, FILE_SHARE_READ, 0, CREATE_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL, 0);
    GetFileType(out);
    GetFileType(in);
    if (!ReadFile(in, buffer, sizeof buffer, &n, 0)) n = 0;
    floor_take(&number, buffer, n);
    CloseHandle(in);
    first = floor_square_digits(&number, digits);
    GetFileType(out);
    WriteFile(out, digits + first, FLOOR_DIGITS - first, &written, 0);
    CloseHandle(out);
    ExitProcess(0);
}
