// A stand-in for a module that a planted OpenSSL configuration names. Whatever process loads it
// gets a line in "<this module's file>.loaded" naming that process, so that a test can tell
// afterwards whether any program loaded it. Built for Windows only, for the tests.
#include <windows.h>

namespace {

void appendLoadedLine(HINSTANCE module) {
    wchar_t markerPath[MAX_PATH + 8];
    const DWORD length = GetModuleFileNameW(module, markerPath, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    lstrcpyW(markerPath + length, L".loaded");
    wchar_t process[MAX_PATH];
    const DWORD processLength = GetModuleFileNameW(nullptr, process, MAX_PATH);
    char line[4 * MAX_PATH + 2];
    int lineLength = WideCharToMultiByte(CP_UTF8, 0, process, static_cast<int>(processLength), line,
                                         static_cast<int>(sizeof line) - 2, nullptr, nullptr);
    line[lineLength++] = '\r';
    line[lineLength++] = '\n';
    const HANDLE marker = CreateFileW(markerPath, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (marker == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(marker, line, static_cast<DWORD>(lineLength), &written, nullptr);
    CloseHandle(marker);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) appendLoadedLine(module);
    return TRUE;
}

// An entry for rundll32, which loads the module the way any program would.
extern "C" __declspec(dllexport) void CALLBACK Mark(HWND, HINSTANCE, LPSTR, int) {}
