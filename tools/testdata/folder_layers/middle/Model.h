#pragma once
#include "base/Util.h"
