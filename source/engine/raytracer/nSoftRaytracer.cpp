/*
 * Renders the current scene's camera view into a BGRA8 picture on the job system. SetScene builds
 * a camera tree and a shadow tree and lists the scene's lights; Render then checks the camera and
 * size, allocates raw float frames, refreshes trees, lights and fog, aims the corner rays, and
 * runs a tracing pass and an optional antialias pass in tiles. The float result is packed to
 * 32-bit pixels, and with interlacing two successive Render calls are woven into one picture
 * through m_fieldParity and m_storedField. A mutex-guarded registry of live tracers lets FindLive
 * check whether an address still names one.
 */
#include "raytracer/nSoftRaytracer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cmath>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <unordered_set>

#include "core/Clock.h"
#include "core/Log.h"
#include "platform/Job.h"
#include "platform/JobGroup.h"
#include "platform/JobSystem.h"
#include "platform/Platform.h"
#include "resources/nGraphicResourceFactory.h"
#include "resources/nPictureFormat.h"
#include "scene/nCamera.h"
#include "scene/nLight.h"
#include "scene/nMItem.h"
#include "scene/nScene.h"

namespace {

// Frame buffers are raw storage: pixels are placement-constructed by the jobs, by AntialiasPixel
// and by TraceFrame's border copy, and the storage is released with no destructor calls.
static_assert(std::is_trivially_destructible_v<nColor>, "frame storage is freed without destroying its pixels");

// Guards g_live, which holds each live tracer's nWatchedObject address from its constructor to its
// destructor.
std::mutex g_liveGuard;
std::unordered_set<const void*> g_live;

// Examples: NaN or infinity gives 0, -0.2 gives 0, 1.5 gives 1, 0.5 stays 0.5.
float Channel(float c)
{
    // Non-finite channels give 0; the rest clamp to [0, 1].
    if (!std::isfinite(c) || c <= 0.0f)
        return 0.0f;
    return c >= 1.0f ? 1.0f : c;
}

// Packs one 32-bit word with alpha in the top byte, then red, green and blue; each channel is
// clamped by Channel and scaled by 255 with truncation, so 0.5 becomes 127 and 1.0 becomes 255.
uint32_t Pack(const nColor& c)
{
    const uint32_t r = uint32_t(Channel(c.r) * 255.0f), g = uint32_t(Channel(c.g) * 255.0f);
    const uint32_t b = uint32_t(Channel(c.b) * 255.0f), a = uint32_t(Channel(c.a) * 255.0f);
    return a << 24 | r << 16 | g << 8 | b;
}

// Squared RGB distance; alpha is ignored. AntialiasPixel compares it directly with
// AntialiasThreshold, so the threshold is in squared units.
float DistanceSquared(const nColor& a, const nColor& b)
{
    const float dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
}

} // namespace

// One tile of primary rays.
class nSoftRaytracer::TraceJob : public Bv::Threading::Job
{
public:
    TraceJob(const nSoftRaytracer& tracer, Frame& frame, PassCounter& pass, uint32_t y0, uint32_t y1, uint32_t x0,
             uint32_t x1)
        : Job("Raytrace"), m_tracer(tracer), m_frame(frame), m_pass(pass), m_y0(y0), m_y1(y1), m_x0(x0), m_x1(x1)
    {
    }
    // Each job has its own RayContext, so tracing threads share no random state or ray counters.
    void Run(int32_t) override
    {
        RayContext context;
        // Mixing the frame seed and the tile origin into the state gives each tile, and each
        // interlaced field, its own random sequence.
        context.random.x ^= m_frame.seed ^ (m_y0 * 0x9E3779B9u) ^ (m_x0 * 0x85EBCA6Bu);
        nColor* out = m_frame.traced.get();
        // An abandoned pass still reports Finished, so the remaining count reaches zero and the
        // waiting thread wakes.
        if (m_pass.Abandoned())
        {
            m_pass.Finished();
            return;
        }
        for (uint32_t i = m_y0; i < m_y1; ++i)
            for (uint32_t j = m_x0; j < m_x1; ++j)
            {
                // The pixel is constructed in place because AllocateFrame hands out uninitialised
                // storage.
                nColor* pixel = new (out + size_t(i) * m_frame.width + j) nColor();
                m_tracer.TracePixel(m_frame, float(i), float(j), *pixel, context);
            }
        // The counts are copied out for RunTiles to add up once every job has finished.
        rays = context.rays;
        cameraRays = context.cameraRays;
        m_pass.Finished();
    }
    uint64_t rays = 0;
    uint64_t cameraRays = 0;

private:
    const nSoftRaytracer& m_tracer;
    Frame& m_frame;
    PassCounter& m_pass;
    uint32_t m_y0, m_y1, m_x0, m_x1;
};

// One tile of re-sampling: it compares against the first pass's values, so
// what a neighbouring tile does meanwhile does not matter.
class nSoftRaytracer::AntialiasJob : public Bv::Threading::Job
{
public:
    AntialiasJob(const nSoftRaytracer& tracer, Frame& frame, PassCounter& pass, uint32_t y0, uint32_t y1, uint32_t x0,
                 uint32_t x1)
        : Job("Antialias"), m_tracer(tracer), m_frame(frame), m_pass(pass), m_y0(y0), m_y1(y1), m_x0(x0), m_x1(x1)
    {
    }
    void Run(int32_t) override
    {
        RayContext context;
        // This pass perturbs random.y rather than x, so its jitter differs from the tracing pass
        // for the same tile.
        context.random.y ^= m_frame.seed ^ (m_y0 * 0x9E3779B9u) ^ (m_x0 * 0x85EBCA6Bu);
        if (m_pass.Abandoned())
        {
            m_pass.Finished();
            return;
        }
        for (uint32_t i = m_y0; i < m_y1; ++i)
            for (uint32_t j = m_x0; j < m_x1; ++j)
            {
                bool resampled = false;
                // AntialiasPixel reads all four neighbours; RunTiles gives this pass only rows 1
                // to R-2 and columns 1 to W-2, which keeps those reads inside the frame.
                m_tracer.AntialiasPixel(m_frame, i, j, context, resampled);
                this->resampled += resampled;
            }
        rays = context.rays;
        cameraRays = context.cameraRays;
        m_pass.Finished();
    }
    uint64_t rays = 0;
    uint64_t cameraRays = 0;
    uint64_t resampled = 0;

private:
    const nSoftRaytracer& m_tracer;
    Frame& m_frame;
    PassCounter& m_pass;
    uint32_t m_y0, m_y1, m_x0, m_x1;
};

// Without a given job system the platform's is used; if that is missing too, RunTiles runs every
// tile on the calling thread.
nSoftRaytracer::nSoftRaytracer(nGraphicResourceFactory* factory, Bv::Threading::JobSystem* jobs)
    : m_factory(factory), m_jobs(jobs)
{
    if (!m_jobs)
        if (Bv::Platform* platform = Bv::Platform::Get())
            m_jobs = platform->GetJobSystem();
    // Applying default settings also fills the GI direction tables.
    SetSettings(nRaytracerSettings());
    std::lock_guard<std::mutex> guard(g_liveGuard);
    // The key is the nWatchedObject subobject's address, which is what FindLive casts back from.
    g_live.insert(static_cast<const nWatchedObject*>(this));
}

nSoftRaytracer::~nSoftRaytracer()
{
    std::lock_guard<std::mutex> guard(g_liveGuard);
    g_live.erase(static_cast<const nWatchedObject*>(this));
}

// Returns the tracer only while the address is registered, that is between its constructor and
// destructor.
const nSoftRaytracer* nSoftRaytracer::FindLive(const void* address)
{
    std::lock_guard<std::mutex> guard(g_liveGuard);
    if (!g_live.count(address))
        return nullptr;
    return static_cast<const nSoftRaytracer*>(static_cast<const nWatchedObject*>(address));
}

void nSoftRaytracer::SetSettings(const nRaytracerSettings& settings)
{
    nRaytracerSettings s = settings;
    // The three bounded settings are clamped with a warning rather than rejected.
    if (s.GISamplesPerAxis > nRaytracerSettings::kMaxGISamplesPerAxis)
    {
        Bv::Log::Warning() << "Raytracer GI samples per axis " << uint64_t(s.GISamplesPerAxis) << " clamped to "
                           << nRaytracerSettings::kMaxGISamplesPerAxis << ".\n";
        s.GISamplesPerAxis = nRaytracerSettings::kMaxGISamplesPerAxis;
    }
    if (s.GIBounces > nRaytracerSettings::kMaxGIBounces)
    {
        Bv::Log::Warning() << "Raytracer GI bounces " << uint64_t(s.GIBounces) << " clamped to "
                           << nRaytracerSettings::kMaxGIBounces << ".\n";
        s.GIBounces = nRaytracerSettings::kMaxGIBounces;
    }
    if (s.AntialiasGrid > nRaytracerSettings::kMaxAntialiasGrid)
    {
        Bv::Log::Warning() << "Raytracer antialias grid " << uint64_t(s.AntialiasGrid) << " clamped to "
                           << nRaytracerSettings::kMaxAntialiasGrid << ".\n";
        s.AntialiasGrid = nRaytracerSettings::kMaxAntialiasGrid;
    }
    m_settings = s;

    // Each table gets n times n unit vectors around +z in rings: ring i has polar angle (i+1)
    // times step plus a random fraction RandomFloat(65536)/65536 of a step, where step is
    // SpreadAngle in radians divided by n+2. Example: SpreadAngle 90 and n 4 give step about
    // 0.262, so rings begin at 0.262, 0.524, 0.785 and 1.047, with azimuths about pi/2 apart. With
    // n 0 every table is left empty.
    const uint32_t n = s.GISamplesPerAxis;
    const float pi = 3.14159265f;
    const float step = s.SpreadAngle * (1.0f / 180.0f) * pi / float(n + 2);
    const float azimuthStep = n ? 2.0f * pi / float(n) : 0.0f;
    // Every table draws its own jitter, so the tables hold different direction sets.
    for (std::vector<nVector>& table : m_directions)
    {
        table.clear();
        table.reserve(size_t(n) * n);
        for (uint32_t i = 0; i < n; ++i)
        {
            const float theta = float(i + 1) * step + step * RandomFloat(65536.0f) / 65536.0f;
            for (uint32_t k = 0; k < n; ++k)
            {
                const float phi = float(k) * azimuthStep + azimuthStep * RandomFloat(65536.0f) / 65536.0f;
                table.push_back(nVector(std::cos(phi) * std::sin(theta), std::sin(phi) * std::sin(theta),
                                        std::cos(theta), 1.0f));
            }
        }
    }
}

// Restarts the field pair: the next field takes FirstField's parity and any stored half of a pair
// is dropped.
void nSoftRaytracer::StartInterlacedSequence()
{
    m_fieldParity = m_settings.FirstField ? 1 : 0;
    m_storedField = nullptr;
}

bool nSoftRaytracer::SetScene(nScene* scene)
{
    // m_busy also makes FrameCamera refuse to render while the trees are being rebuilt.
    if (m_busy)
    {
        Bv::Log::Error() << "Raytracer is busy setting its scene.\n";
        return false;
    }
    if (!m_factory)
    {
        Bv::Log::Error() << "No graphic resource factory to set raytracer scene.\n";
        return false;
    }
    m_busy = true;
    // The trees and lights are cleared first, so a failed build leaves nothing from the previous
    // scene.
    m_cameraTree.Clear();
    m_shadowTree.Clear();
    m_lights.clear();
    m_scene = scene;
    bool ok = scene != nullptr;
    if (ok)
    {
        // Instances whose members are not loaded yet bring them into the
        // scene as objects of its own.
        bool pending = false;
        // The scan stops at the first instance with a template name but no instanced group;
        // SetupInstances runs only then, before the trees are built from the scene's items.
        for (auto* node = scene->GetItems().GetHead(); node && !pending; node = node->next)
            pending = node->value && node->value->GetItemType() == nMItem::ItemTypeInstance &&
                      !node->value->GetInstancedGroup() && !node->value->GetTemplate().IsTextEmpty();
        if (pending)
            scene->SetupInstances();
        // The shadow tree is built only if the camera tree succeeds.
        ok = m_cameraTree.Build(m_factory, scene, false) && m_shadowTree.Build(m_factory, scene, true);
    }
    if (ok)
    {
        // Only the owner is recorded here; RefreshLights fills in each light's parameters before
        // every frame.
        for (auto* node = scene->GetItems().GetHead(); node; node = node->next)
        {
            if (!node->value || node->value->GetItemType() != nMItem::ItemTypeLight)
                continue;
            LightRecord light;
            light.owner = node->value;
            m_lights.push_back(light);
        }
    }
    m_busy = false;
    return ok;
}

// A light whose owner died, whose item is not an nLight, or which is inactive is skipped for the
// frame.
void nSoftRaytracer::RefreshLights()
{
    for (LightRecord& light : m_lights)
    {
        nMItem* owner = light.owner.Get();
        nLight* part = owner ? dynamic_cast<nLight*>(owner->GetItem()) : nullptr;
        light.active = part && owner->IsActive();
        if (!light.active)
            continue;
        part->UpdateLight();
        const nMatrix4& world = part->PeekMatrix();
        light.parameters = part->GetLightParameters();
        light.type = light.parameters.type;
        // A light of type None (or of an unknown type) lights nothing, as
        // the renderer draws it as no light, rather than lighting the still
        // as a point light would.
        if (light.type != nLightType::Point && light.type != nLightType::Parallel && light.type != nLightType::Spot)
            light.active = false;
        // The spot axis is the world matrix's third column, normalised; a zero column falls back
        // to (0, 0, 1).
        light.position = world.GetPosition();
        light.axis = world.GetColumn(2);
        const float length = light.axis.Length();
        light.axis = length > 0.0f ? light.axis * (1.0f / length) : nVector(0, 0, 1);
        light.castsShadows = light.parameters.shadow != 0;
    }
}

// Reads the scene without a null check, so it relies on FrameCamera having found the scene alive;
// its return value is always true.
bool nSoftRaytracer::PrepareFrame()
{
    nScene* scene = m_scene.Get();
    m_cameraTree.Refresh(scene);
    m_shadowTree.Refresh(scene);
    RefreshLights();
    m_background = scene->backgroundColor;
    m_ambient = scene->ambientColor * scene->ambientIntensity;
    m_fogStart = scene->fogNear;
    m_fogEnd = scene->fogFar;
    m_fogColor = scene->fogColor;
    Bv::Clock* clock = scene->GetClock();
    // Without a clock the scene time is 0.
    m_sceneTime = clock ? clock->GetTotalSeconds() : 0.0f;
    return true;
}

// Interpolates down the left and right frame edges by row, then across between them by column over
// the width; with width 640, column 320 lands midway. A zero-length direction is returned
// unnormalised.
nVector nSoftRaytracer::PrimaryDirection(const Frame& f, float row, float column) const
{
    const nVector left = f.leftStart + f.leftStep * row;
    const nVector right = f.rightStart + f.rightStep * row;
    const nVector point = left + (right - left) * (column / float(f.width));
    nVector d = point - f.eye;
    const float length = d.Length();
    return length > 0.0f ? d * (1.0f / length) : d;
}

void nSoftRaytracer::TracePixel(const Frame& frame, float row, float column, nColor& out, RayContext& context) const
{
    // Every primary ray starts with a full bounce, reflection and transparency budget taken from
    // the settings.
    Budget budget{m_settings.GIBounces, m_settings.MaxReflectionDepth, m_settings.MaxTransparencyDepth};
    TraceRay(frame.eye, PrimaryDirection(frame, row, column), out, budget, nullptr, context);
}

// Needs 1 <= i <= R-2 and 1 <= j <= W-2. A pixel within the threshold of all four first-pass
// neighbours is copied; otherwise it is replaced by the average of an n by n grid of new samples,
// the first-pass value not included. resampled is only ever set to true, so the caller starts it
// false.
void nSoftRaytracer::AntialiasPixel(Frame& f, uint32_t i, uint32_t j, RayContext& context, bool& resampled) const
{
    const size_t w = f.width;
    const nColor* first = f.traced.get();
    nColor* out = f.resampled.get() + i * w + j;
    const nColor& c = first[i * w + j];
    const float threshold = m_settings.AntialiasThreshold;
    if (DistanceSquared(c, first[i * w + j - 1]) < threshold && DistanceSquared(c, first[(i - 1) * w + j]) < threshold &&
        DistanceSquared(c, first[i * w + j + 1]) < threshold && DistanceSquared(c, first[(i + 1) * w + j]) < threshold)
    {
        new (out) nColor(c);
        return;
    }
    resampled = true;
    const uint32_t n = m_settings.AntialiasGrid;
    const float inv = 1.0f / float(n);
    float r = 0.0f, g = 0.0f, b = 0.0f;
    for (uint32_t sy = 0; sy < n; ++sy)
    {
        float jy = 0.0f;
        if (m_settings.AntialiasJitter)
            jy = float(context.Draw16()) * (0.125f * inv) / 65536.0f;
        for (uint32_t sx = 0; sx < n; ++sx)
        {
            float jx = 0.0f;
            if (m_settings.AntialiasJitter)
                jx = float(context.Draw16()) * (0.125f * inv) / 65536.0f;
            nColor sample;
            Budget budget{m_settings.GIBounces, m_settings.MaxReflectionDepth, m_settings.MaxTransparencyDepth};
            // Example with n 2 and no jitter: offsets 0 and 0.5 across columns, and 0 and 0.5 down
            // rows; interlaced, yScale 0.5 makes the row offsets 0 and 0.25 frame rows, which is
            // still half a picture line because frame rows are two lines apart there.
            const float row = float(i) + float(sy) * f.yScale * inv + jy;
            const float column = float(j) + float(sx) * inv + jx;
            TraceRay(f.eye, PrimaryDirection(f, row, column), sample, budget, nullptr, context);
            // Each sample is clamped per channel before averaging, and the result gets alpha 1.
            r += Channel(sample.r);
            g += Channel(sample.g);
            b += Channel(sample.b);
        }
    }
    const float count = float(n) * float(n);
    new (out) nColor(r / count, g / count, b / count, 1.0f);
}

// Logs the stop and gives Render its false result.
bool nSoftRaytracer::StoppedForQuit()
{
    Bv::Log::Warning() << "Raytracing stopped: the viewer is quitting.\n";
    return false;
}

bool nSoftRaytracer::RunTiles(Frame& frame, bool antialias)
{
    // Declared first, so it outlives the group, whose end waits until every
    // worker is done with its tiles (including waking us).
    PassCounter pass;
    std::vector<std::unique_ptr<Bv::Threading::Job>> jobs;
    // The antialias pass skips the one-pixel border because each pixel reads its four neighbours;
    // tiles are kTileSize squares, with the last row and column of tiles clipped to the end.
    const uint32_t firstRow = antialias ? 1 : 0, endRow = antialias ? frame.rows - 1 : frame.rows;
    const uint32_t firstColumn = antialias ? 1 : 0, endColumn = antialias ? frame.width - 1 : frame.width;
    for (uint32_t y0 = firstRow; y0 < endRow; y0 += kTileSize)
        for (uint32_t x0 = firstColumn; x0 < endColumn; x0 += kTileSize)
        {
            const uint32_t y1 = std::min(y0 + kTileSize, endRow), x1 = std::min(x0 + kTileSize, endColumn);
            if (antialias)
                jobs.emplace_back(new AntialiasJob(*this, frame, pass, y0, y1, x0, x1));
            else
                jobs.emplace_back(new TraceJob(*this, frame, pass, y0, y1, x0, x1));
        }
    // The count is set before any job is submitted, so it starts at the full number of tiles.
    pass.remaining.store(uint32_t(jobs.size()), std::memory_order_relaxed);
    Bv::Threading::JobGroup group;
    for (auto& job : jobs)
    {
        // Without a job system each tile runs synchronously here, with thread index 0.
        if (m_jobs)
            m_jobs->Submit(job.get(), &group);
        else
            job->Run(0);
    }
    // The waiting thread lends a hand with queued tiles; once none is left it
    // sleeps until the last tile wakes it, rather than spin on processors
    // the workers need.
    if (m_jobs)
        while (m_jobs->RunOne(-1))
        {
        }
    // wait returns once the value differs from the one seen, so the count is reloaded until it
    // reaches zero.
    for (uint32_t left; (left = pass.remaining.load(std::memory_order_acquire)) != 0;)
        pass.remaining.wait(left, std::memory_order_acquire);
    // The per-job counts are summed only after every job has finished, so no counter is shared
    // during the pass.
    for (auto& job : jobs)
    {
        if (antialias)
        {
            auto* aa = static_cast<AntialiasJob*>(job.get());
            m_stats.rays += aa->rays;
            m_stats.cameraRays += aa->cameraRays;
            m_stats.resampledPixels += aa->resampled;
        }
        else
        {
            auto* trace = static_cast<TraceJob*>(job.get());
            m_stats.rays += trace->rays;
            m_stats.cameraRays += trace->cameraRays;
        }
    }
    (antialias ? m_stats.antialiasJobs : m_stats.traceJobs) += uint32_t(jobs.size());
    // False when the pass was abandoned; Render treats that as a stop.
    return !pass.abandoned.load(std::memory_order_relaxed);
}

nCamera* nSoftRaytracer::FrameCamera(uint32_t W, uint32_t H) const
{
    if (m_busy)
    {
        Bv::Log::Error() << "Raytracer is busy setting its scene.\n";
        return nullptr;
    }
    nScene* scene = m_scene.Get();
    if (!scene)
    {
        // A scene that was set and has since died is reported; never having had a scene fails
        // silently.
        if (m_scene.GetRaw())
            Bv::Log::Error() << "Raytracer scene no longer exists.\n";
        return nullptr;
    }
    // Checked whenever Interlace is on, even when HalfHeightFields is off and full frames are
    // traced.
    if (m_settings.Interlace && (H & 1))
    {
        // The report is left without a line end: it opens the thread's next
        // log line.
        Bv::Log::Error() << "Interlaced frame height must be a multiple of 2.";
        return nullptr;
    }
    nCamera* camera = dynamic_cast<nCamera*>(scene->GetCurrentCamera());
    if (!camera)
        return nullptr;
    // Sizes over the side or pixel limits are refused before any allocation is tried.
    if (W > kMaxSide || H > kMaxSide || uint64_t(W) * uint64_t(H) > kMaxPixels)
    {
        Bv::Log::Error() << "Failed to allocate floating point frame buffer.\n";
        return nullptr;
    }
    return camera;
}

bool nSoftRaytracer::AllocateFrame(Frame& frame, uint32_t W, uint32_t R, bool antialias)
{
    // The storage is not initialised; every pixel is constructed later by a pass or by
    // TraceFrame's border copy.
    const size_t pixels = size_t(W) * R;
    frame.width = W;
    frame.rows = R;
    frame.traced.reset(static_cast<nColor*>(::operator new(pixels * sizeof(nColor), std::nothrow)));
    if (antialias)
        frame.resampled.reset(static_cast<nColor*>(::operator new(pixels * sizeof(nColor), std::nothrow)));
    if (!frame.traced || (antialias && !frame.resampled))
    {
        Bv::Log::Error() << "Failed to allocate floating point frame buffer.\n";
        return false;
    }
    return true;
}

void nSoftRaytracer::AimFrame(Frame& frame, nCamera& camera, uint32_t W, uint32_t H, bool interlaced)
{
    // An aspect of -1, a non-finite one or one not above 0 falls back to 1.
    float a = camera.GetAspect();
    if (a == -1.0f || !std::isfinite(a) || !(a > 0.0f))
        a = 1.0f;
    float g = 1.0f, fy = 1.0f;
    // The fitted axis spans -1 to 1 and the other is scaled to the picture's shape; example with W
    // 1920, H 1080 and aspect 1: fitting Y gives g about 1.778 and fy 1, otherwise fy is 0.5625
    // and g 1.
    if (camera.GetFitToYAxis())
        g = (float(W) / float(H)) / a;
    else
        fy = (float(H) / float(W)) / a;
    const float d = camera.EffectiveZoom();
    camera.Update();
    const nMatrix4& world = camera.GetMatrix();
    m_view.inverse = camera.GetInverseMatrix();
    m_view.zoom = d;
    m_view.heightOverWidth = float(H) / float(W);
    // The corners lie at depth d, the effective zoom, in camera space and are moved to world space
    // by the camera matrix.
    const nVector topLeft = nMatrix4::TransformPoint(world, nVector(-g, fy, d));
    const nVector topRight = nMatrix4::TransformPoint(world, nVector(g, fy, d));
    const nVector bottomRight = nMatrix4::TransformPoint(world, nVector(g, -fy, d));
    const nVector bottomLeft = nMatrix4::TransformPoint(world, nVector(-g, -fy, d));
    // Steps divide by the full picture height, so in a full frame row r lies r/H of the way down.
    frame.leftStep = (bottomLeft - topLeft) * (1.0f / float(H));
    frame.rightStep = (bottomRight - topRight) * (1.0f / float(H));
    frame.leftStart = topLeft;
    frame.rightStart = topRight;
    frame.eye = world.GetPosition();
    // Fields trace every other picture line: parity 0 starts one line down for the odd lines,
    // parity 1 starts at the top for the even lines, and doubled steps skip the other field's
    // lines.
    if (interlaced)
    {
        if (m_fieldParity == 0)
        {
            frame.leftStart += frame.leftStep;
            frame.rightStart += frame.rightStep;
        }
        frame.leftStep *= 2.0f;
        frame.rightStep *= 2.0f;
        frame.yScale = 0.5f;
    }
    // The seed differs between the two fields, so their jitter does not repeat; full frames use 0.
    frame.seed = interlaced ? uint32_t(m_fieldParity) * 0x68E31DA4u : 0u;
}

// Returns the pixels of the last pass run, or null when a pass was abandoned. With antialias,
// Render ensures the frame is at least 3 by 3.
const nColor* nSoftRaytracer::TraceFrame(Frame& frame, bool antialias)
{
    if (!RunTiles(frame, false))
        return nullptr;
    if (!antialias)
        return frame.traced.get();
    // The border is never re-sampled: it keeps the first pass's values.
    const uint32_t W = frame.width, R = frame.rows;
    const nColor* traced = frame.traced.get();
    nColor* resampled = frame.resampled.get();
    // The border copy is needed because the antialias tiles never write those pixels.
    for (uint32_t j = 0; j < W; ++j)
    {
        new (resampled + j) nColor(traced[j]);
        new (resampled + size_t(R - 1) * W + j) nColor(traced[size_t(R - 1) * W + j]);
    }
    for (uint32_t i = 1; i + 1 < R; ++i)
    {
        new (resampled + size_t(i) * W) nColor(traced[size_t(i) * W]);
        new (resampled + size_t(i) * W + W - 1) nColor(traced[size_t(i) * W + W - 1]);
    }
    return RunTiles(frame, true) ? resampled : nullptr;
}

bool nSoftRaytracer::ComposePicture(nPicture& picture, const nSharedPtr<nPicture>& field, uint32_t W, uint32_t H,
                                    bool interlaced)
{
    // R is the field's height; without interlacing it equals H.
    const uint32_t R = field->GetHeight();
    bool ok = true;
    if (!interlaced)
        ok = picture.Alloc(W, H, nPictureFormat::BGRA8) &&
             (std::memcpy(picture.GetBuffer(), field->GetBuffer(), size_t(W) * H * 4), true);
    else if (m_storedField && m_storedField->HasPixels() &&
             (m_storedField->GetWidth() != W || m_storedField->GetHeight() != R))
    {
        // The pair cannot be completed: this field starts a new one.
        Bv::Log::Error() << "Unexpected frame dimension change during interlaced sequence rendering.\n";
        m_storedField = field;
        picture.Free();
    }
    else if (m_storedField && m_storedField->HasPixels())
    {
        ok = picture.Alloc(W, H, nPictureFormat::BGRA8);
        if (ok)
        {
            const nPicture& fresh = *field.Get();
            const nPicture& stored = *m_storedField.Get();
            for (uint32_t k = 0; k < R; ++k)
            {
                const nPicture& even = m_fieldParity == 1 ? fresh : stored;
                const nPicture& odd = m_fieldParity == 1 ? stored : fresh;
                std::memcpy(picture.GetBuffer() + size_t(2 * k) * W * 4, even.GetBuffer() + size_t(k) * W * 4,
                            size_t(W) * 4);
                std::memcpy(picture.GetBuffer() + size_t(2 * k + 1) * W * 4, odd.GetBuffer() + size_t(k) * W * 4,
                            size_t(W) * 4);
            }
        }
        m_storedField = nullptr;
    }
    else
    {
        // The first field of a pair is kept for the next call, and this call returns true with an
        // empty picture.
        m_storedField = field;
        picture.Free();
    }
    // Parity flips on every call, interlaced or not.
    m_fieldParity ^= 1;
    return ok;
}

// Order matters: FrameCamera checks that the scene is alive before PrepareFrame reads it, and
// AimFrame must run before tracing because the jobs read the frame's corner vectors and seed.
bool nSoftRaytracer::Render(nPicture& picture, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return false;
    const uint32_t W = uint32_t(width), H = uint32_t(height);
    nCamera* camera = FrameCamera(W, H);
    if (!camera)
        return false;
    // Half-height fields are traced only when both interlace settings are on; R is then H/2, and
    // FrameCamera has ensured that H is even.
    const bool interlaced = m_settings.Interlace && m_settings.HalfHeightFields;
    const uint32_t R = interlaced ? H / 2 : H;
    // Antialiasing needs an interior pixel, so frames below 3 by 3 skip it.
    const bool antialias = m_settings.Antialias && m_settings.AntialiasGrid >= 1 && R >= 3 && W >= 3;
    Frame frame;
    if (!AllocateFrame(frame, W, R, antialias))
        return false;

    PrepareFrame();
    // Statistics are reset per frame; the timer covers aiming and both passes but not allocation
    // or the refresh.
    m_stats = FrameStats();
    const auto start = std::chrono::steady_clock::now();
    AimFrame(frame, *camera, W, H, interlaced);
    const nColor* result = TraceFrame(frame, antialias);
    if (!result)
        return StoppedForQuit();

    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const uint64_t rays = m_stats.cameraRays;
    // The rate counts camera rays only, and is 0 when no time was measured.
    const double rate = ms > 0.0 ? double(rays) * 1000.0 / ms : 0.0;
    Bv::Log::Out() << "Raytracing done. Took " << float(ms) << " ms. Ray/s = " << float(rate) << "\n";

    // The packed field is W by R; ComposePicture then copies it or pairs it with a stored field.
    nSharedPtr<nPicture> field(new (std::nothrow) nPicture());
    if (!field || !field->Alloc(W, R, nPictureFormat::BGRA8))
    {
        Bv::Log::Error() << "Failed to allocate floating point frame buffer.\n";
        return false;
    }
    uint32_t* out = reinterpret_cast<uint32_t*>(field->GetBuffer());
    for (size_t i = 0; i < size_t(W) * R; ++i)
        out[i] = Pack(result[i]);
    return ComposePicture(picture, field, W, H, interlaced);
}
