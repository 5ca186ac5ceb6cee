#pragma once
// An item the renderer draws itself (emitters, terrains): the renderable
// that submits it and the render-item view the renderer reads its matrices
// and opacity through.

#include "scene/nItem.h"
#include "video/nIRenderItem.h"
#include "video/nRenderable.h"

class nRenderableItem : public nItem, public nRenderable, public nIRenderItem
{
public:
    // Fresh once Submit has brought the item up to date.
    const nMatrix4& GetWorldMatrix() const override { return PeekMatrix(); }
    const nMatrix4& GetInverseWorldMatrix() const override { return PeekInverseMatrix(); }
    const nMatrix4& GetPreviousWorldMatrix() const override { return GetPreviousMatrix(); }
    float GetOpacity() const override { return nItem::GetOpacity(); }

protected:
    // Brings the world matrix and its inverse up to date for the renderer.
    void PrepareForRenderer()
    {
        Update();
        UpdateInverseMatrix();
    }
};
