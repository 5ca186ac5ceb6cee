#pragma once

#include "core/nSharedPtr.h"
#include "scene/nMItem.h"
#include "scene/nScene.h"

// An item and its scene kept alive across a native that runs the item's
// scripts: a handler may delete the item or empty its scene at once, while
// the script's references hold no count. An item outside any scene is left
// unheld, since nothing else may count it.
class HeldItem
{
public:
    explicit HeldItem(nMItem& item) : m_scene(item.GetScene()), m_item(item.GetScene() ? &item : nullptr) {}

    // Whether the item is still a member of the scene it started in.
    bool StayedInScene(const nMItem& item) const { return item.GetScene() == m_scene.Get(); }

private:
    nSharedPtr<nScene> m_scene;
    nSharedPtr<nMItem> m_item;
};
