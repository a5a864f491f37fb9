// The host services on Windows (Win32).
//
// The program's handles are small numbers: 0, 1 and 2 stand for the process's standard
// handles, and the files it opens take slots of a small table from 3 on.
//
// Keyboard break is Ctrl-C or Ctrl-Break. The console runs the break handler on a thread of
// its own; the handler only records the break, and cancels a request on a pipe or a character
// device in which the program's flow waits, for as long as the break gate says that a break
// gives up what waits. The flow takes the break at the gate (runtime/break_gate.h), where
// calling the termination sequence is safe.
#include "runtime/break_gate.h"
#include "runtime/host/win32/win32_errors.h"
#include "runtime/os_services.h"
#include "runtime/request_loop.h"

#include <windows.h>

namespace os {
namespace {

using rt::BreakCase;
using rt::BreakRequest;
using rt::BreakTarget;
using rt::break_gate::Start;
namespace gate = rt::break_gate;

constexpr Handle FIRST_FILE = 3;
constexpr Handle TABLE_SIZE = 20;

HANDLE handles[TABLE_SIZE]; // files the program opened; null for a free slot

bool device_hook_installed;
HANDLE main_thread;
CRITICAL_SECTION cancel_lock;  // the flow leaves a request that may wait only under this lock
volatile LONG waiting_request; // the flow is in a request that a break gives up as it waits
volatile LONG cancelled;       // ... and the break handler cancelled it
volatile LONG handler_cancels; // a break handler cancels already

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

// A request that waits for a pipe or a terminal would keep the flow from taking the break:
// cancel it, whenever the break gate says that a break gives up what waits (until the flow has
// taken the break, and once a break has come as the run ends, from then on). A break always
// ends the run, or comes as it ends, so the handler never returns: it sleeps and cancels until
// the process exits. (Under Wine, a handler's thread that ends as the process exits now and
// then leaves the process to be killed by the Wine server, with no exit status of its own.)
// One handler does it for every break; those of later breaks only note theirs.
BOOL WINAPI on_console_break(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    square_break_pending = 1; // an aligned word: the flow sees it whole
    const bool first = InterlockedExchange(&handler_cancels, 1) == 0;
    for (;;) {
        if (first && gate::gives_up_waiting()) {
            EnterCriticalSection(&cancel_lock);
            if (waiting_request != 0 && CancelSynchronousIo(main_thread)) cancelled = 1;
            LeaveCriticalSection(&cancel_lock);
        }
        Sleep(first ? 10 : INFINITE);
    }
}

// The error of a request that failed: a failure whatever its number, none included, which the
// table makes a general failure.
DWORD failed_error() {
    const DWORD error = GetLastError();
    return error != 0 ? error : ~DWORD{0};
}

BreakTarget target_of(HANDLE handle) {
    return GetFileType(handle) == FILE_TYPE_DISK ? BreakTarget::regular_file
                                                 : BreakTarget::waitable;
}

// One request (`call`, a Win32 call answering false on failure) as the request loop
// (runtime/request_loop.h) makes it. A request that a break gives up is made where the break
// handler cancels it when it waits: a break that comes while it waits gives it up, and one
// that is pending as it starts is taken at the gate instead. The cancelled request waits no
// more: it is tried again, or given up, as the loop says of a request that would wait.
template <class Call>
struct Win32Call : rt::NeverWaits {
    Call call;
    DWORD error;

    rt::Tried try_once(Start start) {
        const bool cancellable = start != Start::plain;
        if (cancellable) InterlockedExchange(&waiting_request, 1);
        error = call() ? 0 : failed_error();
        bool given_up = false; // by the break handler: an abort of the host's own is a failure
        if (cancellable) {
            EnterCriticalSection(&cancel_lock);
            InterlockedExchange(&waiting_request, 0);
            given_up = InterlockedExchange(&cancelled, 0) != 0;
            LeaveCriticalSection(&cancel_lock);
        }
        return given_up && error == ERROR_OPERATION_ABORTED ? rt::Tried::would_wait
                                                            : rt::Tried::made;
    }
};

// Runs one request through the request loop; answers 0 or the error number.
template <class Call>
DWORD request(BreakCase kind, Call call) {
    Win32Call<Call> made = {{}, call, 0};
    if (!rt::make_request(kind, made)) return ERROR_OPERATION_ABORTED;
    return made.error;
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
    const BreakCase kind = {reading ? BreakRequest::open_input : BreakRequest::create_output,
                            BreakTarget::waitable};
    HANDLE opened = INVALID_HANDLE_VALUE;
    const DWORD error = request(kind, [&] {
        opened =
            CreateFileA(name, reading ? GENERIC_READ : GENERIC_WRITE,
                        FILE_SHARE_READ | (reading ? FILE_SHARE_WRITE : 0), nullptr,
                        reading ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        return opened != INVALID_HANDLE_VALUE;
    });
    // A break that came as it was made waits for the next request: the caller holds the
    // handle by then, and the termination releases it.
    if (error == 0) {
        handles[slot] = opened;
        handle = slot;
    }
    gate::open_ended(error == 0);
    return error == 0 ? 0 : failure(error);
}

uint16_t read_file(Handle handle, uint8_t* buffer, uint16_t count, uint16_t& got) {
    const HANDLE host = host_handle(handle);
    DWORD n = 0;
    const DWORD error = request({BreakRequest::read, target_of(host)},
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
    const DWORD error = request({BreakRequest::write, target_of(host)},
                                [&] { return WriteFile(host, bytes, count, &n, nullptr); });
    if (error != 0) return failure(error);
    written = static_cast<uint16_t>(n);
    return 0;
}

uint16_t close_file(Handle handle) {
    const HANDLE host = host_handle(handle);
    if (handle >= FIRST_FILE && handle < TABLE_SIZE) handles[handle] = nullptr;
    const DWORD error = request({BreakRequest::close, BreakTarget::regular_file},
                                [&] { return CloseHandle(host); });
    return error == 0 ? 0 : failure(error);
}

bool is_character_device(Handle handle) {
    DWORD type = FILE_TYPE_UNKNOWN;
    request({BreakRequest::device_query, BreakTarget::regular_file}, [&] {
        type = GetFileType(host_handle(handle));
        return TRUE;
    });
    return type == FILE_TYPE_CHAR;
}

bool is_process_handle(Handle handle) {
    return handle < FIRST_FILE;
}

bool put_report_char(char c) {
    const HANDLE host = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD written = 0;
    const DWORD error = request({BreakRequest::report_write, target_of(host)},
                                [&] { return WriteFile(host, &c, 1, &written, nullptr); });
    return error == 0 && written == 1;
}

void install_hooks(BreakHook on_break) {
    device_hook_installed = true;
    // Failures and a missing console only mean that no break can arrive.
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &main_thread, 0,
                    FALSE, DUPLICATE_SAME_ACCESS);
    InitializeCriticalSection(&cancel_lock);
    gate::install(on_break);
    SetConsoleCtrlHandler(on_console_break, TRUE);
}

// The break hook is taken away, but the console handler stays until the exit: a break after
// this point must neither end the process with a status of its own nor be taken as a break.
// It only makes a request that waits give up.
void restore_hooks() {
    gate::remove();
    device_hook_installed = false;
}

void exit_process(uint8_t status) {
    ExitProcess(status);
}

} // namespace os
