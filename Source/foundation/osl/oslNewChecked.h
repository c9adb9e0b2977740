// Construction with the conventions' status out-parameter: the constructor reports through its first argument.
#pragma once

#include <new>

#include "foundation/util/oslStatus.h"

// A new T(&status, args...), or null: *status 2 when it cannot be allocated; a construction status other than 0
// deletes the object again and is passed on. A class with a private constructor names this function its friend.
template <class T, class... Args>
T* oslNewChecked(oslStatus* status, Args... args)
{
    oslStatus constructed = OSL_OK;
    T* object = new (std::nothrow) T(&constructed, args...);
    if (object == nullptr) {
        *status = OSL_OUT_OF_MEMORY;
        return nullptr;
    }
    if (constructed != OSL_OK) {
        delete object;
        *status = constructed;
        return nullptr;
    }
    *status = OSL_OK;
    return object;
}
