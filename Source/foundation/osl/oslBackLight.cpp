/*
 * Supplies the do-nothing backlight object, which the caller must delete.
 */
#include "foundation/osl/oslBackLight.h"

#include <new>

oslBackLight* oslBackLight::Create()
{
    return new (std::nothrow) BackLightStub();
}
