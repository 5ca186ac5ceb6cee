#pragma once
// What the renderer needs of an emitter to draw its particles: the draw
// order for a camera and the particles back to front. Emitters live in the
// scene library, above the renderer, so they reach it through this
// interface (the item of a particles primitive implements it).

#include <cstdint>

#include "core/nMatrix4.h"
#include "core/nVector.h"

class nRenderMaterial;

// One particle, in world space.
struct nParticle
{
    float age = -1.0f; // -1: a free record
    nVector position;
    nVector velocity;
    float size = 0.0f;
    float angle = 0.0f;
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    float opacity = 0.0f;
    float opacityScale = 1.0f; // given at birth
    float sizeScale = 1.0f;    // given at birth
};

class nIParticleSource
{
public:
    virtual ~nIParticleSource() = default;
    // Orders the live particles by depth along the camera's z axis.
    virtual void SortParticles(const nMatrix4& cameraWorld) = 0;
    // Particles in the last draw order.
    virtual uint32_t GetParticleCount() const = 0;
    // Farthest first; null for index >= the count.
    virtual const nParticle* GetSortedParticle(uint32_t index) const = 0;
    // Borrowed; null draws nothing.
    virtual nRenderMaterial* GetParticleMaterial() const = 0;
};
