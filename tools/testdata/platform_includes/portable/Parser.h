#include "portable/Parser.h"
// #include <windows.h> only in a comment is no include
