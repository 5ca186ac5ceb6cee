#pragma once

#include "scene/nIAutomatedPropertyProvider.h"

class nItem;

// Position (1-3), Euler rotation (4-6) and scale (7-9) of one item.
class nItemAutomatedPropertyProvider : public nIAutomatedPropertyProvider
{
public:
    enum Property : int32_t
    {
        PositionX = 1,
        PositionZ = 3,
        RotationX = 4,
        RotationZ = 6,
        ScaleX = 7,
        ScaleZ = 9,
    };

    explicit nItemAutomatedPropertyProvider(nItem* item) : m_item(item) {}

    bool GetProperty(int32_t type, float& out) override;
    bool SetProperty(int32_t type, float value) override;
    nQuaternion GetRotationQuaternion() override;
    bool SetRotationQuaternion(const nQuaternion& q) override;

private:
    nItem* m_item; // not owned: the managed item that owns this provider embeds it
};
