// A test program for the console's keyboard break under Wine: it gets a console of its own,
// starts square.exe in it as any program would (no special flags), waits until the file "go"
// appears in the current directory, raises Ctrl-C on the console, and ends with the program's
// exit status. Its own handler keeps it from ending on the break it raises.
#include <windows.h>

namespace {

BOOL WINAPI survive_break(DWORD) {
    return TRUE;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 120;
    FreeConsole();
    if (!AllocConsole()) return 121;
    SetConsoleCtrlHandler(survive_break, TRUE);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(argv[1], nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return 122;
    while (GetFileAttributesA("go") == INVALID_FILE_ATTRIBUTES) {
        if (WaitForSingleObject(process.hProcess, 10) == WAIT_OBJECT_0) return 123;
    }
    if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) return 124;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 125;
    GetExitCodeProcess(process.hProcess, &status);
    return static_cast<int>(status);
}
