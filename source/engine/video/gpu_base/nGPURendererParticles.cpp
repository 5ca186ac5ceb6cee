#include "video/gpu_base/nGPURenderer.h"

// The particles' facade entries into nParticlePass.

void nGPURenderer::PackParticleQuad(const nParticle& particle, const nVector& right, const nVector& up,
                                    uint8_t* vertices)
{
    nParticlePass::PackQuad(particle, right, up, vertices);
}

void nGPURenderer::DrawParticles(const nGPURenderPass& pass, nIParticleSource* particles, nIRenderItem* item)
{
    particlePass.Draw(pass, particles, item);
}
