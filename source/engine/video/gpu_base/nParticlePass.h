#pragma once
// Particles: each live particle of an emitter becomes a quad facing the
// camera, sized, turned and tinted by its record, written in world space
// farthest first so blended materials compose back to front. An emitter's
// quads are packed into the frame arena for its record, which writes them
// into one stream list shared by every emitter (made on first use) and
// draws them in batches.

#include <cstdint>
#include <memory>
#include <vector>

class nFrameArena;
class nGPUDisplayList;
class nGPUDevice;
class nIParticleSource;
struct nDrawStreamPayload;
struct nGPUFrame;
struct nParticle;
struct nVector;

class nParticlePass
{
public:
    // u16 indices address 65536 vertices: 4096 quads of four.
    static constexpr uint32_t kBatch = 4096;
    // Position 3 x f32, colour 4 x u8, UV 2 x f32.
    static constexpr uint32_t kVertexSize = 24;

    // device and frame are borrowed: the renderer owns both and this.
    nParticlePass(nGPUDevice& device, nGPUFrame& frame);
    ~nParticlePass();
    nParticlePass(const nParticlePass&) = delete;
    nParticlePass& operator=(const nParticlePass&) = delete;

    // Sorts the source's particles for the frame's camera and fills what a
    // record of them draws: the stream list, their quads packed into arena,
    // identity matrices (the quads are in world space). False, with no list
    // in payload, when there is nothing to draw. The source's material
    // becomes the list's.
    bool Record(nDrawStreamPayload& payload, nIParticleSource* particles, nFrameArena& arena);
    // Deletes the stream list (made again by the next draw).
    void Free();
    nGPUDisplayList* GetList() const { return m_list.get(); }

    // Writes the four corners of one particle's quad facing a camera whose
    // right and up axes (unit) are given.
    static void PackQuad(const nParticle& particle, const nVector& right, const nVector& up, uint8_t* vertices);

private:
    // The stream list with its index pattern, made on first use; null when
    // it cannot be made.
    nGPUDisplayList* MakeList();

    nGPUDevice& m_device;
    nGPUFrame& m_frame;
    std::unique_ptr<nGPUDisplayList> m_list;
};
