// The Windows load hook. The runtime's own start-up has run before it; the
// module has nothing to set up or tear down, so every reason succeeds.
// Kept apart from the JPEG library's headers, which define boolean too.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}
