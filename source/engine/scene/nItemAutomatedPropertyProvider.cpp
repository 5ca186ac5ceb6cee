/*
 * Exposes one item's position, Euler rotation and scale as single float channels, and its rotation
 * as a quaternion, to the automation interface. Every call checks the item pointer first and,
 * without an item, returns false or a default-constructed quaternion.
 */
#include "scene/nItemAutomatedPropertyProvider.h"

#include "scene/nItem.h"

bool nItemAutomatedPropertyProvider::GetProperty(int32_t type, float& out)
{
    if (!m_item)
        return false;
    // The channel minus the first number of its range picks the component: type 5 is RotationX +
    // 1, the y angle. Types 0, 10 and above fall through to false.
    if (type >= PositionX && type <= PositionZ)
        out = m_item->GetPosition()[type - PositionX];
    else if (type >= RotationX && type <= RotationZ)
        out = m_item->GetRotation()[type - RotationX];
    else if (type >= ScaleX && type <= ScaleZ)
        out = m_item->GetScale()[type - ScaleX];
    else
        return false;
    return true;
}

bool nItemAutomatedPropertyProvider::SetProperty(int32_t type, float value)
{
    if (!m_item)
        return false;
    if (type >= PositionX && type <= PositionZ)
    {
        // A set reads the whole vector, replaces one component and hands it back through the
        // item's setter, so the item marks itself dirty as on any other change.
        nVector p = m_item->GetPosition();
        p[type - PositionX] = value;
        m_item->SetPosition(p);
    }
    else if (type >= RotationX && type <= RotationZ)
    {
        nVector r = m_item->GetRotation();
        r[type - RotationX] = value;
        m_item->SetRotation(r);
    }
    else if (type >= ScaleX && type <= ScaleZ)
    {
        nVector s = m_item->GetScale();
        s[type - ScaleX] = value;
        m_item->SetScale(s);
    }
    else
    {
        return false;
    }
    return true;
}

nQuaternion nItemAutomatedPropertyProvider::GetRotationQuaternion()
{
    if (!m_item)
        return nQuaternion();
    return nQuaternion::FromEuler(m_item->GetRotation(), m_item->GetRotationOrder());
}

bool nItemAutomatedPropertyProvider::SetRotationQuaternion(const nQuaternion& q)
{
    if (!m_item)
        return false;
    m_item->SetRotationQuaternion(q);
    return true;
}
