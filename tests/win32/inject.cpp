// The fault injector of the Windows test build: linked into square_inject.exe beside the
// program's own objects, it takes the place of the import slots of the kernel32 requests the
// program makes on its files (the linker's --wrap), and fails one of them as the environment
// says; every other call goes on to the real function. The program's own square.exe has no
// part of it.
//
//   SQUARE_FAULT="FUNCTION FILE NTH ACTION"   fail the NTH call of FUNCTION (CreateFileA,
//       ReadFile, WriteFile, CloseHandle, GetFileType) on FILE (input.txt, output.txt or
//       stdout): ACTION is a Win32 error number, given by GetLastError (0 too), "short" for
//       a write that takes one byte fewer than asked, "sleep:MS" for a call that takes MS
//       milliseconds before it is made, whatever cancels it, or "wait" for a read or a write
//       that waits until CancelSynchronousIo cancels it, as one on a pipe that never gets data
//       or room would (Wine cannot cancel a real one)
//   SQUARE_FAULT="FAULT;FAULT..."             several faults, at most four
//   SQUARE_FAULT="trace"                      fail nothing; list every call on standard error
//   SQUARE_CHARACTER_DEVICE=FILE              GetFileType calls FILE a character device
//   SQUARE_WATCH_HANDLER=1                    the console handler the program installs says
//       "handler returned" on standard error when it returns, and the exit waits 200 ms for
//       it first
//
// A fault that is applied says "fault hit" on standard error.
//
// Like the program, it links no C run-time: the few string helpers it needs are its own.
#include <windows.h>

namespace {

bool same(const char* a, const char* b) {
    while (*a != '\0' && *a == *b)
        ++a, ++b;
    return *a == *b;
}

DWORD length(const char* text) {
    DWORD n = 0;
    while (text[n] != '\0')
        ++n;
    return n;
}

// Copies the next word of text, at most size - 1 letters, and answers whether there was one;
// a word ends at a blank or a semicolon.
bool next_word(const char*& text, char* word, DWORD size) {
    while (*text == ' ')
        ++text;
    DWORD n = 0;
    for (; *text != '\0' && *text != ' ' && *text != ';'; ++text)
        if (n + 1 < size) word[n++] = *text;
    word[n] = '\0';
    return n != 0;
}

bool starts_with(const char* text, const char* start) {
    while (*start != '\0' && *text == *start)
        ++text, ++start;
    return *start == '\0';
}

// The decimal number that word is, or -1.
long number(const char* word) {
    long value = 0;
    if (*word == '\0') return -1;
    for (; *word != '\0'; ++word) {
        if (*word < '0' || *word > '9') return -1;
        value = value * 10 + (*word - '0');
    }
    return value;
}

enum class Action { error, short_write, sleep, wait };

struct Fault {
    char function[16];
    char file[16];
    int nth;
    Action action;
    DWORD error;    // for Action::error
    DWORD sleep_ms; // for Action::sleep
    int seen;
};

Fault faults[4];
int fault_count;
volatile LONG waiting;   // an injected wait is under way
volatile LONG cancelled; // ... and CancelSynchronousIo cancelled it
bool tracing;
bool loaded;
char character_device[16];
HANDLE file_handles[2];
char file_names[2][16];

template <class Function>
Function real(const char* name) {
    return reinterpret_cast<Function>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), name)));
}

void say(const char* text) {
    static auto write =
        real<BOOL(WINAPI*)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED)>("WriteFile");
    DWORD written;
    write(GetStdHandle(STD_ERROR_HANDLE), text, length(text), &written, nullptr);
}

void load() {
    if (loaded) return;
    loaded = true;
    char text[160] = {};
    GetEnvironmentVariableA("SQUARE_CHARACTER_DEVICE", character_device, sizeof character_device);
    if (GetEnvironmentVariableA("SQUARE_FAULT", text, sizeof text) == 0) return;
    if (same(text, "trace")) {
        tracing = true;
        return;
    }
    for (const char* rest = text; fault_count < 4; ++rest) {
        Fault& fault = faults[fault_count];
        char nth[16] = {};
        char action[16] = {};
        if (!next_word(rest, fault.function, sizeof fault.function) ||
            !next_word(rest, fault.file, sizeof fault.file) || !next_word(rest, nth, sizeof nth) ||
            !next_word(rest, action, sizeof action))
            return;
        fault.nth = static_cast<int>(number(nth));
        fault.action = Action::error;
        if (same(action, "short")) {
            fault.action = Action::short_write;
        } else if (same(action, "wait")) {
            fault.action = Action::wait;
        } else if (starts_with(action, "sleep:")) {
            fault.action = Action::sleep;
            fault.sleep_ms = static_cast<DWORD>(number(action + 6));
        } else {
            fault.error = static_cast<DWORD>(number(action));
        }
        ++fault_count;
        if (*rest != ';') return;
    }
}

const char* file_of(HANDLE handle) {
    for (int i = 0; i < 2; ++i)
        if (file_handles[i] == handle && handle != nullptr) return file_names[i];
    if (handle == GetStdHandle(STD_OUTPUT_HANDLE)) return "stdout";
    return "other";
}

// The fault that this call meets, if any. A sleep is taken here, and the call goes on.
const Fault* due(const char* function, const char* file) {
    load();
    if (tracing) {
        say(function);
        say(" ");
        say(file);
        say("\n");
    }
    for (int i = 0; i < fault_count; ++i) {
        Fault& fault = faults[i];
        if (!same(fault.function, function) || !same(fault.file, file)) continue;
        if (++fault.seen != fault.nth) continue;
        say("fault hit\n");
        if (fault.action != Action::sleep) return &fault;
        Sleep(fault.sleep_ms);
    }
    return nullptr;
}

// A read or a write that waits, until CancelSynchronousIo cancels it.
BOOL wait_until_cancelled() {
    InterlockedExchange(&cancelled, 0);
    InterlockedExchange(&waiting, 1);
    while (cancelled == 0)
        Sleep(5);
    InterlockedExchange(&waiting, 0);
    SetLastError(ERROR_OPERATION_ABORTED);
    return FALSE;
}

// Fails the call as `fault` says: the error it answers.
BOOL fail(const Fault& fault) {
    SetLastError(fault.error);
    return FALSE;
}

HANDLE WINAPI create_file(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                          DWORD disposition, DWORD flags, HANDLE template_file) {
    const Fault* fault = due("CreateFileA", name);
    if (fault != nullptr && fault->action == Action::error) {
        fail(*fault);
        return INVALID_HANDLE_VALUE;
    }
    static auto create = real<decltype(&CreateFileA)>("CreateFileA");
    const HANDLE opened = create(name, access, share, security, disposition, flags, template_file);
    if (opened != INVALID_HANDLE_VALUE) {
        const int slot = same(name, "input.txt") ? 0 : 1;
        file_handles[slot] = opened;
        for (DWORD i = 0; i + 1 < sizeof file_names[slot] && name[i] != '\0'; ++i)
            file_names[slot][i] = name[i];
    }
    return opened;
}

BOOL WINAPI read_file(HANDLE handle, LPVOID buffer, DWORD count, LPDWORD got,
                      LPOVERLAPPED overlapped) {
    const Fault* fault = due("ReadFile", file_of(handle));
    if (fault != nullptr && fault->action != Action::short_write) {
        if (got != nullptr) *got = 0;
        return fault->action == Action::wait ? wait_until_cancelled() : fail(*fault);
    }
    static auto read = real<decltype(&ReadFile)>("ReadFile");
    return read(handle, buffer, count, got, overlapped);
}

BOOL WINAPI write_file(HANDLE handle, LPCVOID bytes, DWORD count, LPDWORD written,
                       LPOVERLAPPED overlapped) {
    static auto write = real<decltype(&WriteFile)>("WriteFile");
    if (const Fault* fault = due("WriteFile", file_of(handle))) {
        if (fault->action == Action::short_write && count > 0)
            return write(handle, bytes, count - 1, written, overlapped);
        if (written != nullptr) *written = 0;
        return fault->action == Action::wait ? wait_until_cancelled() : fail(*fault);
    }
    return write(handle, bytes, count, written, overlapped);
}

BOOL WINAPI close_handle(HANDLE handle) {
    const char* file = file_of(handle);
    const Fault* fault = due("CloseHandle", file);
    if (fault != nullptr && fault->action == Action::error) return fail(*fault);
    for (HANDLE& known : file_handles)
        if (known == handle) known = nullptr;
    static auto close = real<decltype(&CloseHandle)>("CloseHandle");
    return close(handle);
}

DWORD WINAPI get_file_type(HANDLE handle) {
    const char* file = file_of(handle);
    const Fault* fault = due("GetFileType", file);
    if (fault != nullptr && fault->action == Action::error) {
        fail(*fault);
        return FILE_TYPE_UNKNOWN;
    }
    if (character_device[0] != '\0' && same(character_device, file)) return FILE_TYPE_CHAR;
    static auto type = real<decltype(&GetFileType)>("GetFileType");
    return type(handle);
}

PHANDLER_ROUTINE program_handler;

BOOL WINAPI watched_handler(DWORD event) {
    const BOOL handled = program_handler(event);
    say("handler returned\n");
    return handled;
}

bool watching_handler() {
    return GetEnvironmentVariableA("SQUARE_WATCH_HANDLER", nullptr, 0) != 0;
}

BOOL WINAPI set_console_ctrl_handler(PHANDLER_ROUTINE handler, BOOL add) {
    static auto set = real<decltype(&SetConsoleCtrlHandler)>("SetConsoleCtrlHandler");
    if (!watching_handler() || handler == nullptr) return set(handler, add);
    program_handler = handler;
    return set(watched_handler, add);
}

void WINAPI exit_process(UINT status) {
    if (watching_handler()) Sleep(200);
    static auto exit = real<decltype(&ExitProcess)>("ExitProcess");
    exit(status);
}

// Cancels an injected wait as it cancels a real one; otherwise it is the real call.
BOOL WINAPI cancel_synchronous_io(HANDLE thread) {
    if (waiting != 0) {
        InterlockedExchange(&cancelled, 1);
        return TRUE;
    }
    static auto cancel = real<decltype(&CancelSynchronousIo)>("CancelSynchronousIo");
    return cancel(thread);
}

} // namespace

// The import slots, in place of kernel32's: the program calls through them. Their names, which
// differ between 32-bit and 64-bit programs, come from the build.
extern "C" {
void* wrapped_create_file __asm__(SQUARE_SLOT_CreateFileA) = reinterpret_cast<void*>(&create_file);
void* wrapped_read_file __asm__(SQUARE_SLOT_ReadFile) = reinterpret_cast<void*>(&read_file);
void* wrapped_write_file __asm__(SQUARE_SLOT_WriteFile) = reinterpret_cast<void*>(&write_file);
void*
    wrapped_close_handle __asm__(SQUARE_SLOT_CloseHandle) = reinterpret_cast<void*>(&close_handle);
void* wrapped_get_file_type __asm__(SQUARE_SLOT_GetFileType) =
    reinterpret_cast<void*>(&get_file_type);
void* wrapped_cancel_synchronous_io __asm__(SQUARE_SLOT_CancelSynchronousIo) =
    reinterpret_cast<void*>(&cancel_synchronous_io);
void* wrapped_set_console_ctrl_handler __asm__(SQUARE_SLOT_SetConsoleCtrlHandler) =
    reinterpret_cast<void*>(&set_console_ctrl_handler);
void*
    wrapped_exit_process __asm__(SQUARE_SLOT_ExitProcess) = reinterpret_cast<void*>(&exit_process);
}
