#pragma once
// The item that emits particles: births at its world position at a rate,
// sprayed into a cone about its local +Z, moved under gravity and damping,
// aged, and shaped over their life by a shared particle model. Particles
// live in world space in a fixed pool and are simulated only while the
// emitter is seen.

#include <cstdint>

#include "core/nArray.h"
#include "core/SortKeyValuePairs.h"
#include "core/nSharedPtr.h"
#include "core/nString.h"
#include "scene/nParticleModel.h"
#include "scene/nRenderableItem.h"
#include "video/nIParticleSource.h"

class nMetaTag;

class nEmitter : public nRenderableItem, public nIParticleSource
{
public:
    enum class Type : int32_t
    {
        Spray = 0,  // particles leave in a cone
        AtRest = 1, // any other stored value: particles start at rest
    };

    // Pools beyond this are refused at reading: a stored size is no
    // licence to allocate gigabytes.
    static constexpr uint32_t kMaxPoolSize = 1048576;

    nEmitter();
    ~nEmitter() override;

    // Loads the particle model and its material.
    void RenderSetup(nResourceFactories* factories) override;
    // Sizes the pool and the draw order; false (logged) when out of memory.
    bool AllocatePool();
    // The simulation step; the item's own matrix update stays reachable.
    using nItem::Update;
    void Update(float dt);

    // nRenderable
    void GetBounds(nMinMax& out) override;
    int Submit(nIViewItem* camera, nIViewItem* viewItem, nPrimitiveStack& stack, bool shadowPass, bool cull) override;

    // nIParticleSource
    void SortParticles(const nMatrix4& cameraWorld) override;
    uint32_t GetParticleCount() const override { return m_liveCount; }
    const nParticle* GetSortedParticle(uint32_t index) const override;
    nRenderMaterial* GetParticleMaterial() const override;

    // Clamped to kMaxPoolSize (logged); takes effect at the next allocation.
    void SetPoolSize(int64_t size);
    uint32_t GetPoolSize() const { return m_poolSize; }
    const nString& GetModelPath() const { return m_modelPath; }
    void SetModelPath(const char* path) { m_modelPath = nString(path ? path : ""); }
    nParticleModel* GetModel() const { return m_model.Get(); }
    // For tests and tools that build a model in memory.
    void SetModel(nParticleModel* model) { m_model = model; }
    // From the first render set-up on: only then may a script swap the model.
    bool HasRenderData() const { return m_renderSetUp; }

    const nParticle& GetPoolParticle(uint32_t index) const { return m_pool[index]; }
    bool IsVisible() const { return m_visible; }
    void SetVisible(bool visible) { m_visible = visible; }
    float GetRunningTime() const { return m_runningTime; }
    float GetBirthAccumulator() const { return m_birthAccumulator; }

    // The "Emitter" form, with the item's own "Item" form inside.
    bool FromMetaTag(const nMetaTag& tag);
    nMetaTag* ToMetaTag();

    Type type = Type::Spray;
    float birthRate = 100.0f;
    float speedMin = 1.0f;
    float speedMax = 1.5f;
    float sprayAngle;
    float birthRateScale = 1.0f;
    float birthOpacityScale = 1.0f;
    float birthSpeedScale = 1.0f;
    float birthSizeScale = 1.0f;

private:
    // The next free record from where the last search stopped, or -1.
    int64_t FindFreeRecord();
    void Spawn(nParticle& particle);
    void Live(float dt);
    // The live particles around origin (the item's position).
    void BoundsAround(const nVector& origin, nMinMax& out) const;

    uint32_t m_poolSize = 500;
    nString m_modelPath;
    nSharedPtr<nParticleModel> m_model;
    nArray<nParticle> m_pool;
    nArray<nKeyValuePair> m_drawOrder;
    uint32_t m_liveCount = 0;
    uint32_t m_searchCursor = 0;
    bool m_visible = true;
    bool m_renderSetUp = false;
    float m_runningTime = 0.0f;
    float m_birthAccumulator = 0.0f;
};
