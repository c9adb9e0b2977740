#pragma once
#include "middle/Model.h"
#include "base/Util.h"
