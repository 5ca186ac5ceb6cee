/*
 * A fixed view for submit tests: SetWorld stores the matrix, its inverse and a perspective frustum
 * set up on the stored matrix, and culling decides whether GetCullingFrustum hands out that
 * frustum or null, so refinement can be tested without frustum checks.
 */
#pragma once
// A camera for submit tests: a world matrix and a perspective culling
// frustum looking along its +z.

#include "core/nFrustum.h"
#include "video/nIViewItem.h"

class ViewItemFake : public nIViewItem
{
public:
    explicit ViewItemFake(const nMatrix4& world = nMatrix4()) { SetWorld(world); }
    void SetWorld(const nMatrix4& world)
    {
        m_world = world;
        nMatrix4::Inverse(world, m_inverse);
        m_frustum.SetPerspective(&m_world, 1.57079632679489661923f, 0.1f, 1000.0f, 1.0f, 1.0f);
    }
    nRegistry* GetRegistry() override { return nullptr; }
    void UpdateViewMatrices() override {}
    const nMatrix4& GetWorldMatrix() const override { return m_world; }
    const nMatrix4& GetInverseWorldMatrix() const override { return m_inverse; }
    void ComputeProjectionMatrix(const float*, nMatrix4& out) override { out = nMatrix4(); }
    // Copies the stored frustum even while culling is off.
    void ComputeFrustum(const float*, float, float, nFrustum& out) override { out = m_frustum; }
    const nFrustum* GetCullingFrustum() const override { return culling ? &m_frustum : nullptr; }

    bool culling = true;

private:
    nMatrix4 m_world;
    nMatrix4 m_inverse;
    nFrustum m_frustum;
};
