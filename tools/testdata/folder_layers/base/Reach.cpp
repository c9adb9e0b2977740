/*
 * Yields the constant 2 by passing 1 through Twice.
 */
#include "base/Util.h"
#include "top/Shell.h"

int Reach() { return Twice(1); }
