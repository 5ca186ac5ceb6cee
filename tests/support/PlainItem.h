#pragma once
// The smallest managed item: a placed part and nothing else, for tests and
// benchmarks that need real items in a real scene.

#include "scene/nItem.h"
#include "scene/nMItem.h"

namespace zztest {

class PlainItem : public nMItem
{
public:
    explicit PlainItem(const char* name)
    {
        SetItemType(ItemTypeObject);
        SetName(name);
        m_part.SetOwner(this);
    }
    nItem* GetItem() override { return &m_part; }

private:
    nItem m_part;
};

} // namespace zztest
