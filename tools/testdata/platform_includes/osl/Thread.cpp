#include <windows.h>
#include <winsock2.h>
