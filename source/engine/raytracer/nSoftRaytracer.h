#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "core/QuitDue.h"
#include "core/nColor.h"
#include "core/nMatrix4.h"
#include "core/nRandom.h"
#include "core/nVector.h"
#include "core/nSharedPtr.h"
#include "core/nWeakPtr.h"
#include "raytracer/nRayHit.h"
#include "raytracer/nRayShaderTree.h"
#include "raytracer/nRaytracer.h"
#include "raytracer/nSceneBIH.h"
#include "raytracer/nShaderTreeValue.h"
#include "resources/nPicture.h"
#include "video/nIRenderLight.h"

class nCamera;
class nGraphicResourceFactory;
class nMItem;
class nScene;

namespace Bv {
namespace Threading {
class JobSystem;
}
} // namespace Bv

// The software raytracer: two scene trees (camera rays, shadow rays), the
// scene's lights, and frames traced in 32 x 32 tiles on the job system.
// Everything the tiles read is prepared on the calling thread first, so the
// jobs only read shared state; each tile draws from a random state of its
// own, which keeps a picture independent of the number of workers.
class nSoftRaytracer : public nRaytracer
{
public:
    static constexpr uint32_t kTileSize = 32;
    static constexpr uint32_t kDirectionTableCount = 32;
    static constexpr uint32_t kMaxSide = 16384;
    static constexpr uint64_t kMaxPixels = uint64_t(1) << 26;

    // jobs: where tiles run; null takes the platform's, and without one the
    // tiles run on the calling thread.
    explicit nSoftRaytracer(nGraphicResourceFactory* factory, Bv::Threading::JobSystem* jobs = nullptr);
    ~nSoftRaytracer() override;

    bool SetScene(nScene* scene) override;
    bool Render(nPicture& picture, int32_t width, int32_t height) override;
    void SetSettings(const nRaytracerSettings& settings) override;
    void StartInterlacedSequence() override;

    // The budgets of one primary ray.
    struct Budget
    {
        uint32_t gi;
        uint32_t reflection;
        uint32_t transmission;
    };
    // One thread's state while tracing: its random sequence and counters.
    struct RayContext
    {
        nRandomState random;
        // Every ray traced, shadow rays included.
        uint64_t rays = 0;
        // Those traced through the camera tree (camera, reflection,
        // transmission, global-illumination and occlusion rays): "Ray/s".
        uint64_t cameraRays = 0;
        uint64_t nodes = 0;
        // 16-bit draws, as the engine generator gives them.
        uint32_t Draw16() { return random.Step() & 0xFFFF; }
    };

    // The colour seen along a ray; parent is the hit it leaves from.
    void TraceRay(const nVector& origin, const nVector& direction, nColor& out, Budget& budget, const nRayHit* parent,
                  RayContext& context) const;
    // Light passing from origin along a unit direction over distance.
    float TraceShadow(const nVector& origin, const nVector& direction, float distance, uint32_t layers,
                      RayContext& context) const;

    // A material output at a camera-tree hit (1 normal in object space, 2
    // diffuse, 3 modulate, 4 specular, 5 glossiness, 6 self-illumination, 7
    // opacity, 8 reflection): the shader tree's output when it gives a
    // vector, else the material's own value for the kind. The normal is then
    // the interpolated binding normal.
    void GetMaterialValue(nVector& out, const nRayHit& hit, uint32_t kind) const;
    // One output of a shader tree at a hit; false when a node on the way
    // produces nothing.
    bool EvaluateShaderTree(const nRayHit& hit, const nRayShaderTree& tree, uint32_t output,
                            nShaderTreeValue& out) const;

    // A texture stage's coordinates at a shaded hit (point, normal and ray
    // set), before the stage's matrix: the stage's UV set, or, through the
    // camera as the last Render took it, the normal in camera space, the
    // screen position or the sphere-mapped reflection of the view.
    void GetStageUV(const nRayHit& hit, const nTextureStage& stage, float& u, float& v) const;

    // What the last Render did, for tests and the log.
    struct FrameStats
    {
        uint32_t traceJobs = 0;
        uint32_t antialiasJobs = 0;
        uint64_t resampledPixels = 0;
        uint64_t rays = 0;
        uint64_t cameraRays = 0;
    };
    const FrameStats& GetLastFrameStats() const { return m_stats; }
    uint32_t GetDirectionCount(uint32_t table) const
    {
        return table < kDirectionTableCount ? uint32_t(m_directions[table].size()) : 0;
    }
    const nSceneBIH& GetCameraTree() const { return m_cameraTree; }
    // The live raytracer at this address, or null: for callers that hold an
    // untyped address (debugger descriptions).
    static const nSoftRaytracer* FindLive(const void* address);
    const nSceneBIH& GetShadowTree() const { return m_shadowTree; }
    size_t GetLightCount() const { return m_lights.size(); }

private:
    class TraceJob;
    class AntialiasJob;

    // A light as the tiles read it, taken on the calling thread.
    struct LightRecord
    {
        nWeakPtr<nMItem> owner;
        bool active = false;
        nLightType type = nLightType::Point;
        nVector position;
        nVector axis; // the light's Z axis, unit
        nLightParameters parameters;
        bool castsShadows = false;
    };
    // Frame buffers are raw storage whose pixels the tiles construct as they
    // write them: the first touch of a fresh buffer costs a page fault per
    // page, and it is then spread over the workers instead of made on the
    // calling thread before they start.
    struct FreeStorage
    {
        void operator()(nColor* p) const { ::operator delete(p); }
    };
    using ColorStorage = std::unique_ptr<nColor, FreeStorage>;
    struct Frame
    {
        // The first pass's picture, and the re-sampled one read from it.
        ColorStorage traced;
        ColorStorage resampled;
        uint32_t width = 0;
        uint32_t rows = 0;
        nVector eye;
        nVector leftStart, leftStep, rightStart, rightStep;
        float yScale = 1.0f;
        uint32_t seed = 0;
    };
    // The tiles of one pass still running; the last one to finish wakes the
    // waiting caller. On a line of its own: every tile writes it once.
    struct alignas(64) PassCounter
    {
        std::atomic<uint32_t> remaining{0};
        std::atomic<bool> abandoned{false};
        // True once a quit is due: a frame takes minutes at the largest
        // sizes, so the tiles left are skipped rather than traced.
        bool Abandoned()
        {
            if (!abandoned.load(std::memory_order_relaxed) && Bv::QuitDue::IsSet())
                abandoned.store(true, std::memory_order_relaxed);
            return abandoned.load(std::memory_order_relaxed);
        }
        void Finished()
        {
            if (remaining.fetch_sub(1, std::memory_order_acq_rel) == 1)
                remaining.notify_all();
        }
    };

    bool PrepareFrame();
    void RefreshLights();
    nVector PrimaryDirection(const Frame& frame, float row, float column) const;
    void TracePixel(const Frame& frame, float row, float column, nColor& out, RayContext& context) const;
    // Writes the pixel into the re-sampled picture: the first pass's value,
    // or the average of its sub-samples when it differs from a neighbour.
    void AntialiasPixel(Frame& frame, uint32_t row, uint32_t column, RayContext& context, bool& resampled) const;
    // False when a due quit left tiles untraced.
    bool RunTiles(Frame& frame, bool antialias);
    // Render's steps. The camera a frame of this size is traced through, or
    // null (logged where the caller can act on it).
    nCamera* FrameCamera(uint32_t W, uint32_t H) const;
    bool AllocateFrame(Frame& frame, uint32_t W, uint32_t R, bool antialias);
    // The camera's rays over the frame, and the view the stages read.
    void AimFrame(Frame& frame, nCamera& camera, uint32_t W, uint32_t H, bool interlaced);
    // The finished colours, or null when a due quit left tiles untraced.
    const nColor* TraceFrame(Frame& frame, bool antialias);
    // The packed field as the picture, or woven with the stored field of
    // an interlaced pair.
    bool ComposePicture(nPicture& picture, const nSharedPtr<nPicture>& field, uint32_t W, uint32_t H, bool interlaced);
    static bool StoppedForQuit();

    void Shade(nRayHit& hit, nColor& out, Budget& budget, RayContext& context) const;
    // Shade's steps, in the order it takes them: the surface's opacity; its
    // lit colour (direct light, gathered or ambient light, occlusion, the
    // material's factors); fog; then the transmitted and reflected rays.
    float SurfaceOpacity(const nRayHit& hit) const;
    nColor LitSurfaceColor(nRayHit& hit, float opacity, Budget& budget, RayContext& context) const;
    void DirectLight(const nRayHit& hit, float glossiness, nColor& diffuseSum, nColor& specularSum,
                     RayContext& context) const;
    nColor GatheredLight(nRayHit& hit, Budget& budget, RayContext& context) const;
    float AmbientOcclusion(const nRayHit& hit, RayContext& context) const;
    void SurfaceFactors(const nRayHit& hit, nColor& Kd, nColor& Ks, nColor& Ke) const;
    void ApplyFog(float travelled, nColor& color) const;
    // facing: the normal turned against the ray. Total internal reflection
    // raises opacity to 1.
    void AddTransmission(nRayHit& hit, const nVector& facing, nColor& color, float& opacity, Budget& budget,
                         RayContext& context) const;
    void AddReflection(nRayHit& hit, const nVector& facing, nColor& color, float opacity, Budget& budget,
                       RayContext& context) const;
    nVector MaterialValue(const nRayHit& hit, uint32_t kind) const;
    nVector HitNormal(const nRayHit& hit) const;
    bool EvaluateNode(const nRayHit& hit, const nRayShaderTree::Step& step, const nShaderTreeValue* const in[4],
                      nShaderTreeValue& out) const;
    float GetOpacity(const nRayHit& hit) const;
    nColor GetStageColor(const nRayHit& hit, uint32_t channel, bool* found = nullptr, uint32_t* op = nullptr) const;
    // The same for a hit of either tree, whose geometry tree holds the
    // stage pictures.
    nColor StageColor(const nRayHit& hit, const nGeometryBIH& tree, uint32_t channel, bool* found, uint32_t* op) const;
    nColor GetVertexColor(const nRayHit& hit) const;
    bool Lighting(const LightRecord& light, const nVector& point, const nVector& normal, const nVector& view,
                  float glossiness, float& diffuse, float& specular) const;

    nGraphicResourceFactory* m_factory; // borrowed: the session's graphic factory
    Bv::Threading::JobSystem* m_jobs;   // borrowed: the given one or the platform's
    nWeakPtr<nScene> m_scene;
    nSceneBIH m_cameraTree;
    nSceneBIH m_shadowTree;
    std::vector<LightRecord> m_lights;
    std::vector<nVector> m_directions[kDirectionTableCount];
    // Scene values the tiles read, taken at the start of a frame.
    nColor m_background;
    nColor m_ambient;
    float m_fogStart = 0.0f;
    float m_fogEnd = 0.0f;
    nColor m_fogColor;
    float m_sceneTime = 0.0f;
    // The camera the stages' camera-based coordinates read: world to camera
    // space, its zoom, and the frame's height over its width.
    struct ViewRecord
    {
        nMatrix4 inverse;
        float zoom = 1.0f;
        float heightOverWidth = 1.0f;
    };
    ViewRecord m_view;
    uint8_t m_fieldParity = 1;
    nSharedPtr<nPicture> m_storedField;
    FrameStats m_stats;
    // Set while SetScene runs: a script reached from it may not free the trees.
    bool m_busy = false;
};
