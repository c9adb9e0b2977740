#include "top/Shell.h"
#include "middle/Model.h"
#include <vector>
