#include "scene/nTrigger.h"

#include <algorithm>
#include <cmath>

void nTrigger::ItemInside(nItem* item)
{
    for (ItemInTrigger& record : m_records)
    {
        if (record.item == item)
        {
            record.seen = true;
            return;
        }
    }
    m_records.push_back({true, item});
}

void nTrigger::ItemOutside(nItem* item)
{
    auto it = std::find_if(m_records.begin(), m_records.end(),
                           [item](const ItemInTrigger& record) { return record.item == item; });
    if (it != m_records.end())
        m_records.erase(it);
}

namespace {

// An axis of zero or non-finite length: the inverse flattens it.
bool AxesHaveVolume(const nMatrix4& m)
{
    for (int c = 0; c < 3; ++c)
    {
        const float length = m.m[c] * m.m[c] + m.m[4 + c] * m.m[4 + c] + m.m[8 + c] * m.m[8 + c];
        if (!(length > 0.0f) || !std::isfinite(length))
            return false;
    }
    return true;
}

} // namespace

bool nTrigger::HasVolume()
{
    return AxesHaveVolume(GetMatrix());
}

bool nTrigger::IsPointInside(const nVector& point)
{
    // The inverse refresh updates the world matrix too.
    const nMatrix4& inverse = GetInverseMatrix();
    if (!AxesHaveVolume(PeekMatrix()))
        return false;
    const nVector p = nMatrix4::TransformPoint(inverse, point);
    return p.x > -0.5f && p.x < 0.5f && p.y > -0.5f && p.y < 0.5f && p.z > -0.5f && p.z < 0.5f;
}

bool nTrigger::Holds(const nItem* item) const
{
    return std::any_of(m_records.begin(), m_records.end(),
                       [item](const ItemInTrigger& record) { return record.item == item; });
}

void nTrigger::ClearSeen()
{
    for (ItemInTrigger& record : m_records)
        record.seen = false;
}

std::vector<nItem*> nTrigger::GetUnseen() const
{
    std::vector<nItem*> unseen;
    for (const ItemInTrigger& record : m_records)
    {
        if (!record.seen)
            unseen.push_back(record.item);
    }
    return unseen;
}
