// A parser that reached for the platform.
#include <cstdint>
  #  include <Windows.h>
