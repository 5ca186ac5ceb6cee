// A frame of 1 000 cubes through the OpenGL renderer's draw list (ours)
// against a hand-written OpenGL loop drawing the same display list with the
// same program, one draw call and one matrix upload per cube (theirs). Both
// end with glFinish; the time is the process's CPU time per frame, so the
// driver's threads count on both sides. The ratio is ours / theirs; the goal
// is at most 1.3. Ours also composes off screen and copies the image to the
// window, as every frame of the renderer does.
//
// Runs on SDL's offscreen video (Mesa llvmpipe) unless SDL_VIDEODRIVER says
// otherwise.

#include <benchmark/benchmark.h>

#include <SDL.h>

#include <GL/gl.h>

#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "core/Log.h"
#include "core/nMatrix4.h"
#include "platform/Platform.h"
#include "platform/io/CFile.h"
#include "platform/io/FileSystem.h"
#include "platform/io/FileSystemAccess.h"
#include "resources/nMaterial.h"
#include "resources/nTrilist.h"
#include "video/egl_renderer/GLEntryPoints.h"
#include "video/egl_renderer/nEGLRenderer.h"
#include "video/egl_renderer/nEGLShader.h"
#include "video/egl_renderer/nEGLVBO.h"
#include "video/gpu_base/nGPUDisplayList.h"
#include "video/gpu_base/nGPUGeometry.h"
#include "video/gpu_base/nGPUMaterial.h"
#include "video/gpu_base/nGPUMaterialShader.h"
#include "video/nIRenderItem.h"
#include "video/nIRendererEnvironment.h"
#include "video/nIViewItem.h"
#include "video/nRenderResourceFactory.h"
#include "video/nRenderable.h"

namespace {

// Laid out 40 to a row in Device, so the 1 000 cubes fill 25 rows: x runs from -20 to 19 and y
// from -12 to 12.
constexpr int kCubes = 1000;
// Width and height in pixels of both the renderer's output and the hand loop's viewport.
constexpr uint32_t kSide = 128;

// A render item whose world matrix never changes. The previous world matrix is the current one, so
// the renderer sees no motion between frames.
class Item : public nIRenderItem
{
public:
    const nMatrix4& GetWorldMatrix() const override { return world; }
    const nMatrix4& GetInverseWorldMatrix() const override { return inverse; }
    const nMatrix4& GetPreviousWorldMatrix() const override { return world; }
    float GetOpacity() const override { return 1.0f; }

    nMatrix4 world;
    nMatrix4 inverse;
};

// A fixed camera whose projection and frustum ignore the viewport and jitter arguments and hand
// back the stored values. Near 0.5 and far 100 match the projection Device builds.
class View : public nIViewItem
{
public:
    nRegistry* GetRegistry() override { return nullptr; }
    void UpdateViewMatrices() override {}
    const nMatrix4& GetWorldMatrix() const override { return world; }
    const nMatrix4& GetInverseWorldMatrix() const override { return inverse; }
    const nMatrix4& GetPreviousWorldMatrix() const override { return world; }
    void ComputeProjectionMatrix(const float[4], nMatrix4& out) override { out = projection; }
    void ComputeFrustum(const float[4], float, float, nFrustum& out) override { out = frustum; }
    float GetNearDistance() const override { return 0.5f; }
    float GetFarDistance() const override { return 100.0f; }
    float GetZoomFactor() const override { return 1.0f; }

    nMatrix4 world;
    nMatrix4 inverse;
    nMatrix4 projection;
    nFrustum frustum;
};

// An environment with no sky, fog or lights and a white ambient. The background colour is the hand
// loop's clear colour, so both sides clear to the same value.
class Environment : public nIRendererEnvironment
{
public:
    nRenderShader* GetSkyShader() override { return nullptr; }
    bool GetSkyLayers(nRenderTexture*&, nRenderTexture*&) override { return false; }
    nColor GetBackgroundColor() override { return nColor(0.2f, 0.3f, 0.4f, 1.0f); }
    nColor GetAmbientColor() override { return nColor(1.0f, 1.0f, 1.0f, 1.0f); }
    float GetTimeOfDay() override { return 0.0f; }
    nIViewItem* GetViewItem() override { return view; }
    bool IsFogEnabled() override { return false; }
    bool GetFog(nColor&, float&, float&) override { return false; }
    void RenderUser() override {}
    void CollectLights(nRenderLightList& out) override { out.Clear(); }

    // Must point at a live view before a frame is drawn; Device sets it to its own view.
    nIViewItem* view = nullptr;
};

// Hands the renderer one primitive per item, each call, all sharing the one cube geometry.
class Scene : public nRenderable
{
public:
    void GetBounds(nMinMax&) override {}
    int Submit(nIViewItem*, nIViewItem*, nPrimitiveStack& stack, bool, bool) override
    {
        for (Item& item : items)
            stack.Push(new nRenderablePrimitive(&item, geometry));
        return int(items.size());
    }

    std::vector<Item> items;
    nRenderGeometry* geometry = nullptr;
};

// A unit cube centred on the origin: six faces of four vertices each (24) and two triangles each
// (36 indices). Each face has its own vertices so every face carries a flat normal.
std::unique_ptr<nTrilist> CubeList()
{
    auto list = std::make_unique<nTrilist>();
    list->vertices.Resize(24);
    list->normals.Resize(24);
    list->indices.Resize(36);
    const nVector axes[3] = {nVector(1, 0, 0, 0), nVector(0, 1, 0, 0), nVector(0, 0, 1, 0)};
    const float corner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    uint32_t v = 0, i = 0;
    for (int axis = 0; axis < 3; ++axis)
        for (float sign : {-1.0f, 1.0f})
        {
            const nVector& n = axes[axis];
            // u and w are the two axes following n in the cycle x, y, z, so u × w = n.
            const nVector& u = axes[(axis + 1) % 3];
            const nVector& w = axes[(axis + 2) % 3];
            for (int c = 0; c < 4; ++c)
            {
                // On the negative face a is mirrored, which keeps the corner order
                // counter-clockwise when seen from outside the cube.
                const float a = corner[c][0] * sign, b = corner[c][1];
                // For axis 0, sign +1 and corner 0 (a = -1, b = -1) this gives (0.5, -0.5, -0.5);
                // the 0.5 makes the side 1.
                list->vertices[v + c] = nVector(0.5f * (n.x * sign + u.x * a + w.x * b),
                                                0.5f * (n.y * sign + u.y * a + w.y * b),
                                                0.5f * (n.z * sign + u.z * a + w.z * b), 1.0f);
                list->normals[v + c] = nVector(n.x * sign, n.y * sign, n.z * sign, 0.0f);
            }
            // Triangles 0-1-2 and 0-2-3 split each quad along its diagonal.
            for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u})
                list->indices[i++] = v + k;
            v += 4;
        }
    return list;
}

// One-time setup that both sides share: the platform, the core content files, a hidden renderer,
// an unlit material, the cube display list, the camera and the items. Any failed step returns
// early and leaves ready false.
struct Device
{
    Device()
    {
        // The last argument 0 keeps any SDL_VIDEODRIVER already set.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        Bv::Platform::Get();
        core = new Bv::IO::CFile(ZZ_SOURCE_DIR "/content/core");
        files.Mount(core, "@core/");
        Bv::IO::FileSystemAccess::Install(&files);
        renderer = std::make_unique<nEGLRenderer>();
        renderer->SetHiddenOutput(true);
        if (!renderer->Open(kSide, kSide, 32, false, nullptr) || !renderer->Setup(true))
            return;
        nMaterial source;
        source.name = "bench";
        source.renderFlags = nRenderFlagUnlit;
        material = static_cast<nGPUMaterial*>(renderer->NewMaterial("bench"));
        // Held here and dropped in the destructor.
        material->AddRef();
        if (!material->Load(renderer->GetResourceFactory(), source))
            return;
        geometry = static_cast<nGPUGeometry*>(renderer->NewGeometry("cube"));
        geometry->AddRef();
        geometry->displayLists.Resize(1);
        geometry->displayLists[0] = renderer->NewDisplayList();
        // The triangle list is a temporary, freed once Build returns.
        if (!geometry->displayLists[0]->Build(*CubeList(), material))
            return;
        view.world = nMatrix4::FromPosition(nVector(0.0f, 0.0f, -30.0f));
        view.inverse = nMatrix4::InverseTransform(view.world);
        // f is 1/tan(30°), a 60° field of view; the same value on both axes fits the square
        // output.
        const float f = 1.7320508f, n = 0.5f, far = 100.0f;
        view.projection(0, 0) = f;
        view.projection(1, 1) = f;
        // Depth maps z = 0.5 to 0 and z = 100 to 1. With w = z, at z = 100: (100·100 − 50)/99.5 =
        // 100, and 100/100 = 1.
        view.projection(2, 2) = far / (far - n);
        view.projection(2, 3) = -n * far / (far - n);
        view.projection(3, 2) = 1.0f;
        view.projection(3, 3) = 0.0f;
        environment.view = &view;
        scene.geometry = geometry;
        scene.items.resize(kCubes);
        for (int c = 0; c < kCubes; ++c)
        {
            Item& item = scene.items[size_t(c)];
            // Item c sits at (c%40 − 20, c/40 − 12, 0), turned by 0.1c and 0.2c and scaled to 0.6.
            // Item 41, for example, lands at (−19, −11, 0).
            item.world = nMatrix4::ComposeEuler(nVector(float(c % 40) - 20.0f, float(c / 40) - 12.0f, 0.0f),
                                                nVector(0.1f * float(c), 0.2f * float(c), 0.0f),
                                                nVector(0.6f, 0.6f, 0.6f));
            item.inverse = nMatrix4::InverseTransform(item.world);
        }
        ready = true;
    }
    // Releases in reverse order of setup. The global file access is uninstalled before the mounts
    // go away.
    ~Device()
    {
        if (geometry)
            geometry->Release();
        if (material)
            material->Release();
        renderer.reset();
        Bv::IO::FileSystemAccess::Install(nullptr);
        files.UnmountAll();
    }

    // One full renderer frame. Resetting the queue keeps the next frame from drawing the scene
    // twice. glFinish makes the CPU wait until the GPU is done, so the driver's work lands inside
    // the timing.
    void EngineFrame()
    {
        renderer->SetEnvironment(&environment);
        renderer->AddToQueue(&scene);
        renderer->BeginDrawList();
        renderer->RenderList();
        renderer->EndDrawList();
        renderer->ResetQueue();
        renderer->SetEnvironment(nullptr);
        glFinish();
    }

    zzbench::SilentLog log;
    Bv::IO::FileSystem files;
    Bv::IO::CFile* core = nullptr;
    std::unique_ptr<nEGLRenderer> renderer;
    nGPUMaterial* material = nullptr;
    nGPUGeometry* geometry = nullptr;
    View view;
    Environment environment;
    Scene scene;
    bool ready = false;
};

// Built on the first call and kept until exit, so every benchmark uses one context and one set of
// resources.
Device& GetDevice()
{
    static Device device;
    return device;
}

// The hand-written frame: the same program, display list and matrices.
struct HandLoop
{
    // The engine frame runs first, and the hand loop then relies on the program uniforms it left
    // behind. Only the model-view-projection matrix is uploaded again for each cube.
    explicit HandLoop(Device& device) : device(device)
    {
        device.EngineFrame(); // every other uniform of the program is set once
        program = static_cast<nEGLShader*>(device.material->GetMaterialShader()->GetVariant(PassConstant));
        list = device.geometry->GetDisplayList(0);
        mvp = program ? program->FindInput(SemModelViewProjectionMatrix) : nullptr;
        // View-projection is computed once here. Each cube then needs one multiply by its world
        // matrix.
        nMatrix4::Multiply(viewProjection, device.view.projection, device.view.inverse);
    }
    // A missing program also leaves mvp null, so this one check covers it.
    bool Ready() const { return mvp && mvp->location && list; }

    void Frame()
    {
        // Draws straight into the default framebuffer, with no off-screen pass.
        GLEntryPoints.BindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
        glViewport(0, 0, kSide, kSide);
        glClearColor(0.2f, 0.3f, 0.4f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        GLEntryPoints.UseProgramObject(program->GetProgram());
        GLEntryPoints.BindBuffer(GL_ARRAY_BUFFER_ARB, static_cast<nEGLVBO*>(list->GetVertexBuffer())->GetGLName());
        GLEntryPoints.BindBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, static_cast<nEGLVBO*>(list->GetIndexBuffer())->GetGLName());
        // Only the position and normal attributes are bound, as three floats each at the display
        // list's offset and stride. An offset of -1 marks any other semantic, which is skipped
        // together with inputs that have no location.
        for (const nGPUShaderInput& input : program->GetInputs(InputGroupVertex))
        {
            const int32_t offset = input.semantic == SemPosition ? list->GetOffset(VertexPosition)
                                   : input.semantic == SemNormal ? list->GetOffset(VertexNormal)
                                                                 : -1;
            if (!input.location || input.location->value < 0 || offset < 0)
                continue;
            GLEntryPoints.EnableVertexAttribArray(GLuint(input.location->value));
            GLEntryPoints.VertexAttribPointer(GLuint(input.location->value), 3, GL_FLOAT, GL_FALSE,
                                              GLsizei(list->GetStride()),
                                              reinterpret_cast<const void*>(uintptr_t(offset)));
        }
        for (const Item& item : device.scene.items)
        {
            nMatrix4 matrix;
            nMatrix4::Multiply(matrix, viewProjection, item.world);
            // GL_TRUE has GL transpose the 16 floats of matrix.m as they are uploaded.
            GLEntryPoints.UniformMatrix4fv(mvp->location->value, 1, GL_TRUE, matrix.m);
            // Draws the whole index buffer from offset 0 (36 indices for this cube), read as
            // 16-bit indices.
            glDrawElements(GL_TRIANGLES, GLsizei(list->GetIndexCount()), GL_UNSIGNED_SHORT, nullptr);
        }
        glFinish();
    }

    Device& device;
    nEGLShader* program = nullptr;
    nGPUDisplayList* list = nullptr;
    const nGPUShaderInput* mvp = nullptr;
    nMatrix4 viewProjection;
};

// CPU seconds used by every thread of the process, so a software driver's rendering threads count
// as well.
double ProcessSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Rounds of 20 frames a side, alternating and each starting with the other
// side, so that a busy machine's noise hits both; the ratio is the median of
// the rounds' ratios of process CPU time per frame.
void BM_Frame_OursOverTheirs(benchmark::State& state)
{
    Device& device = GetDevice();
    if (!device.ready)
        return state.SkipWithError("no OpenGL renderer");
    HandLoop theirs(device);
    if (!theirs.Ready())
        return state.SkipWithError("no program matrix");
    constexpr int kFrames = 20;
    constexpr int kRounds = 30;
    // Runs kFrames frames and returns the mean CPU seconds per frame.
    auto perFrame = [](auto frame) {
        const double start = ProcessSeconds();
        for (int f = 0; f < kFrames; ++f)
            frame();
        return (ProcessSeconds() - start) / kFrames;
    };
    zzbench::RoundsResult result;
    for (auto _ : state)
        result = zzbench::AlternateRounds(
            kRounds, [&] { return perFrame([&] { device.EngineFrame(); }); },
            [&] { return perFrame([&] { theirs.Frame(); }); });
    state.counters["ours_ms"] = result.ours * 1e3;
    state.counters["theirs_ms"] = result.theirs * 1e3;
    state.counters["ratio"] = result.ratio;
    std::printf("1 000 cubes, process CPU per frame: ours / theirs = %.3f (%.2f ms vs %.2f ms; goal <= 1.3)\n",
                result.ratio, result.ours * 1e3, result.theirs * 1e3);
}

// One iteration is enough, because the rounds do the repeating themselves.
BENCHMARK(BM_Frame_OursOverTheirs)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
