// Process entry of the program.
#include <windows.h>

#include "frontend/ProgramEntry.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand)
{
    return OlvarenMain(instance, showCommand);
}
