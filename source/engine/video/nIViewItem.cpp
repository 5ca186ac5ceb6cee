/*
 * Detaches a destroyed view item from every renderer recorded as viewing through it.
 */
#include "video/nIViewItem.h"

#include "video/nRenderer.h"

nIViewItem::~nIViewItem()
{
    for (nRenderer*& viewer : m_viewers)
    {
        nRenderer* renderer = viewer;
        viewer = nullptr;
        if (renderer)
            renderer->ForgetViewItem(this);
    }
}
