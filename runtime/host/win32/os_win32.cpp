// The host services on Windows (Win32).
//
// The program's handles are small numbers: 0, 1 and 2 stand for the process's standard
// handles, and the files it opens take slots of a small table from 3 on.
//
// Keyboard break is Ctrl-C or Ctrl-Break. The console runs the break handler on a thread of
// its own; the handler only records the break, and while the program's flow waits in a
// request on a pipe or a character device, cancels that request, until the flow has taken
// the break. The flow takes it, where calling the termination sequence is safe, as the break
// table says: in place of a request that it gives up (cancelled, or not yet started), at the
// end of one that is made in full, and after an open at the next request.
#include "runtime/break_rules.h"
#include "runtime/host_shared/errors/win32_errors.h"
#include "runtime/os_services.h"

#include <windows.h>

namespace os {
namespace {

constexpr Handle FIRST_FILE = 3;
constexpr Handle TABLE_SIZE = 20;

HANDLE handles[TABLE_SIZE]; // files the program opened; null for a free slot

BreakHook break_hook; // set while the hooks are installed
bool ending;          // the run is ending: the hook returned once, or was removed
bool device_hook_installed;
HANDLE main_thread;
CRITICAL_SECTION cancel_lock;  // the flow leaves a waiting request only under this lock
volatile LONG break_pending;   // a break arrived and has not been taken yet
volatile LONG waiting_request; // the flow is in a request that may wait without end

HANDLE host_handle(Handle handle) {
    switch (handle) {
    case 0:
        return GetStdHandle(STD_INPUT_HANDLE);
    case 1:
        return GetStdHandle(STD_OUTPUT_HANDLE);
    case 2:
        return GetStdHandle(STD_ERROR_HANDLE);
    default:
        return handle < TABLE_SIZE && handles[handle] != nullptr ? handles[handle]
                                                                 : INVALID_HANDLE_VALUE;
    }
}

BOOL WINAPI on_console_break(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    InterlockedExchange(&break_pending, 1);
    // A request that waits for a pipe or a terminal would keep the flow from taking the
    // break: cancel it, again until the flow has seen the break.
    for (int tries = 0; tries < 1000 && break_pending != 0; ++tries) {
        EnterCriticalSection(&cancel_lock);
        if (waiting_request != 0) CancelSynchronousIo(main_thread);
        LeaveCriticalSection(&cancel_lock);
        Sleep(10);
    }
    return TRUE;
}

void take_break() {
    if (break_pending == 0 || ending) return;
    InterlockedExchange(&break_pending, 0);
    if (break_hook != nullptr) break_hook(); // returns only once the run is already ending
    // Still a break for what follows: the handler goes on cancelling a request that waits.
    ending = true;
    InterlockedExchange(&break_pending, 1);
}

// The error of a request that failed: a failure whatever its number, none included, which the
// table makes a general failure.
DWORD failed_error() {
    const DWORD error = GetLastError();
    return error != 0 ? error : ~DWORD{0};
}

rt::BreakEffect break_effect(rt::BreakRequest kind, rt::BreakTarget on, rt::BreakMoment moment) {
    return rt::break_effect(kind, on, moment,
                            ending ? rt::RunPhase::ending : rt::RunPhase::running);
}

// A break has come that gives the request up before it starts.
bool gives_up_before_start(rt::BreakRequest kind, rt::BreakTarget on) {
    return break_pending != 0 &&
           rt::gives_up(break_effect(kind, on, rt::BreakMoment::before_start));
}

// Runs one transfer; answers 0 or the error number. A transfer that the break table gives up
// is not made when a break came before it; one on a pipe or a terminal is also given up, with
// nothing transferred, when the break comes while it waits.
template <class Transfer>
DWORD request(rt::BreakRequest kind, HANDLE handle, Transfer transfer) {
    const rt::BreakTarget on = GetFileType(handle) == FILE_TYPE_DISK ? rt::BreakTarget::regular_file
                                                                     : rt::BreakTarget::may_wait;
    // The break handler cancels only a request that may wait, and only while it is under way.
    const bool may_wait = on == rt::BreakTarget::may_wait;
    if (may_wait) InterlockedExchange(&waiting_request, 1);
    DWORD error = 0;
    if (gives_up_before_start(kind, on))
        error = ERROR_OPERATION_ABORTED;
    else if (!transfer())
        error = failed_error();
    if (may_wait) {
        EnterCriticalSection(&cancel_lock);
        InterlockedExchange(&waiting_request, 0);
        LeaveCriticalSection(&cancel_lock);
    }
    take_break();
    return error;
}

uint16_t failure(DWORD error) {
    return code_from_win32(error, device_hook_installed);
}

} // namespace

uint16_t open_file(const char* name, OpenMode mode, Handle& handle) {
    Handle slot = FIRST_FILE;
    while (slot < TABLE_SIZE && handles[slot] != nullptr)
        ++slot;
    if (slot == TABLE_SIZE) return failure(ERROR_TOO_MANY_OPEN_FILES);

    const bool reading = mode == OpenMode::read_existing;
    const rt::BreakRequest kind =
        reading ? rt::BreakRequest::open_input : rt::BreakRequest::create_output;
    if (gives_up_before_start(kind, rt::BreakTarget::may_wait)) {
        take_break();
        return failure(ERROR_OPERATION_ABORTED);
    }
    const HANDLE opened =
        CreateFileA(name, reading ? GENERIC_READ : GENERIC_WRITE,
                    FILE_SHARE_READ | (reading ? FILE_SHARE_WRITE : 0), nullptr,
                    reading ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        take_break();
        return failure(error);
    }
    // A break that came meanwhile waits for the next request: the caller holds the handle
    // by then, and the termination releases it.
    handles[slot] = opened;
    handle = slot;
    return 0;
}

uint16_t read_file(Handle handle, uint8_t* buffer, uint16_t count, uint16_t& got) {
    const HANDLE host = host_handle(handle);
    DWORD n = 0;
    const DWORD error = request(rt::BreakRequest::read, host,
                                [&] { return ReadFile(host, buffer, count, &n, nullptr); });
    // The writer of a pipe going away is the end of the data.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF)
        n = 0;
    else if (error != 0)
        return failure(error);
    got = static_cast<uint16_t>(n);
    return 0;
}

uint16_t write_file(Handle handle, const uint8_t* bytes, uint16_t count, uint16_t& written) {
    const HANDLE host = host_handle(handle);
    DWORD n = 0;
    const DWORD error = request(rt::BreakRequest::write, host,
                                [&] { return WriteFile(host, bytes, count, &n, nullptr); });
    if (error != 0) return failure(error);
    written = static_cast<uint16_t>(n);
    return 0;
}

uint16_t close_file(Handle handle) {
    const HANDLE host = host_handle(handle);
    if (handle >= FIRST_FILE && handle < TABLE_SIZE) handles[handle] = nullptr;
    const DWORD error = CloseHandle(host) ? 0 : failed_error();
    take_break();
    return error == 0 ? 0 : failure(error);
}

bool is_character_device(Handle handle) {
    return GetFileType(host_handle(handle)) == FILE_TYPE_CHAR;
}

bool is_process_handle(Handle handle) {
    return handle < FIRST_FILE;
}

void put_console_char(char c) {
    const HANDLE host = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD written;
    request(rt::BreakRequest::report_write, host,
            [&] { return WriteFile(host, &c, 1, &written, nullptr); });
}

void install_hooks(BreakHook on_break) {
    break_pending = 0;
    ending = false;
    break_hook = on_break;
    device_hook_installed = true;
    // Failures and a missing console only mean that no break can arrive.
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &main_thread, 0,
                    FALSE, DUPLICATE_SAME_ACCESS);
    InitializeCriticalSection(&cancel_lock);
    SetConsoleCtrlHandler(on_console_break, TRUE);
}

// The break hook is taken away, but the console handler stays until the exit: a break after
// this point must neither end the process with a status of its own nor be taken as a break.
// It only makes a request that waits give up.
void restore_hooks() {
    break_hook = nullptr;
    ending = true;
    device_hook_installed = false;
}

void exit_process(uint8_t status) {
    ExitProcess(status);
}

} // namespace os
