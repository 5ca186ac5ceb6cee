#pragma once

#include <cstdint>

#include "core/nQuaternion.h"

// An object's animatable properties as the automation sources see them, by
// channel id. This base answers nothing: every get and set fails and the
// rotation is the identity.
class nIAutomatedPropertyProvider
{
public:
    virtual bool GetProperty(int32_t /*type*/, float& /*out*/) { return false; }
    virtual bool SetProperty(int32_t /*type*/, float /*value*/) { return false; }
    virtual nQuaternion GetRotationQuaternion() { return nQuaternion(); }
    virtual bool SetRotationQuaternion(const nQuaternion&) { return false; }
    virtual ~nIAutomatedPropertyProvider() = default;
};
