/* The Windows floor: a program with its own entry and no C run-time, like square.exe, that
 * makes the same kernel32 requests as square.exe on a normal run and nothing else: the same
 * break handler set-up, device queries, opens, one 128-byte read, a write and the closes. */
#include <windows.h>

static BOOL WINAPI on_break(DWORD event) {
    (void)event;
    return TRUE;
}

void floor_start(void) {
    static CRITICAL_SECTION lock;
    HANDLE thread, in, out;
    char buffer[128], digits[8];
    DWORD n, i, written;
    long value = 0, negative = 0;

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
    for (i = 0; i < n; ++i) {
        if (buffer[i] == '-') negative = 1;
        else if (buffer[i] >= '0' && buffer[i] <= '9') value = value * 10 + buffer[i] - '0';
    }
    CloseHandle(in);
    value = (short)(negative ? -value : value);
    value = (short)(value * value);
    i = sizeof digits;
    negative = value < 0;
    if (negative) value = -value;
    do digits[--i] = (char)('0' + value % 10); while ((value /= 10) != 0);
    if (negative) digits[--i] = '-';
    GetFileType(out);
    WriteFile(out, digits + i, sizeof digits - i, &written, 0);
    CloseHandle(out);
    ExitProcess(0);
}
