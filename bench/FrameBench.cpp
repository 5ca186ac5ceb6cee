// A whole viewer frame of 1 000 cubes, each turned every frame by its own
// script unit through RotateItem, lit by one point light without shadow
// (ours), against the same cubes in plain OpenGL, one draw each with the
// same lighting, turned by a plain Squirrel 3.1 loop that calls one C
// function per cube (theirs).
//
// Ours is the real viewer in this process: a scene session on generated
// content, stepped by DesktopViewer::Step, so each frame is the script
// update, the scene's render through the OpenGL renderer and the swap.
// Theirs draws into the same window through a context of its own, so
// neither side sees the other's state. Both swap with interval 0 under the
// same LP_NUM_THREADS. Rounds of 30 frames alternate between the sides, 300
// frames each; the figures are the mean process CPU time per frame (the
// driver's threads count on both sides) and the ratio ours / theirs, goal
// at most 1.3, and the process's peak resident memory (VmHWM), goal under
// 200 MB.
//
// Runs on SDL's offscreen video (Mesa llvmpipe) unless SDL_VIDEODRIVER says
// otherwise.

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif

#include <benchmark/benchmark.h>

#include <SDL.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <squirrel.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/nStack.h"
#include "core/nString.h"
#include "platform/Platform.h"
#include "platform/io/CFile.h"
#include "platform/io/FileSystem.h"
#include "resources/ResourceServices.h"
#include "scene/nProject.h"
#include "scene/nScene.h"
#include "scene/SceneServices.h"
#include "script/ScriptSceneSubsystems.h"
#include "script/ZedezivVM.h"
#include "script/api/ScriptApi.h"
#include "ui/nUISceneSubsystems.h"
#include "video/egl_renderer/nEGLRenderer.h"
#include "viewer/DesktopViewer.h"
#include "viewer/ViewerServices.h"
#include "viewer/ViewerSubsystems.h"

namespace {

constexpr int kCubes = 1000;
constexpr int kColumns = 50;
constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kRounds = 10;
constexpr int kFramesPerRound = 30;
constexpr int kWarmUpFrames = 10;
// The shared view: a camera 30 units back looking down +z at the grid.
constexpr float kZoom = 2.0f;
constexpr float kNear = 0.5f;
constexpr float kFar = 100.0f;
constexpr float kCameraZ = -30.0f;
constexpr float kCubeScale = 0.6f;
constexpr float kLight[3] = {0.0f, 4.0f, -12.0f};
constexpr float kLightRange = 60.0f;
constexpr float kAmbient = 0.2f;
constexpr float kBackground[3] = {0.2f, 0.3f, 0.4f};

// Radians per second of cube c, the same on both sides.
float SpeedOf(int c)
{
    return 0.5f + 0.001f * float(c);
}

void CubePosition(int c, float& x, float& y)
{
    x = float(c % kColumns) - 0.5f * float(kColumns - 1);
    y = float(c / kColumns) - 0.5f * float(kCubes / kColumns - 1);
}

double ProcessSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The process's peak resident set, in MB; 0 when unreadable.
double PeakResidentMB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0.0;
}

// ---------------------------------------------------------------- ours

void WriteText(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The scene file, its item script and the display configuration.
void WriteContent(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    char buffer[512];
    std::snprintf(buffer, sizeof(buffer),
                  "<Version=1.0>\n<Fullscreen=False>\n<Width=%d>\n<Height=%d>\n<Technique=\"Forward\">\n"
                  "<ShadowMapping=<Enable=False>>\n<Antialiasing=<Enable=False>>\n<VSync=<Enable=False>>\n",
                  kWidth, kHeight);
    WriteText(folder / "engine.cfg", buffer);
    WriteText(folder / "spin.nut", "class Spin\n{\n\tspeed = 0.0;\n\tfunction OnUpdate(item)\n\t{\n"
                                   "\t\tRotateItem(item, Vector(0.0, speed * g_dt_frame, 0.0));\n\t}\n}\n");
    std::string scene = "<Version=1.0>\n<Scene=\n<Items=\n";
    std::snprintf(buffer, sizeof(buffer),
                  "<MCamera=<MItem=<Id=\"Eye\"><UId=1><Active>>"
                  "<Camera=<Item=<Position=<X=0.0><Y=0.0><Z=%g>>><ZNear=%g><ZFar=%g><ZoomFactor=%g>>>\n",
                  kCameraZ, kNear, kFar, kZoom);
    scene += buffer;
    std::snprintf(buffer, sizeof(buffer),
                  "<MLight=<MItem=<Id=\"Lamp\"><UId=2><Active>>"
                  "<Light=<Item=<Position=<X=%g><Y=%g><Z=%g>>><Diffuse=<X=1.0><Y=1.0><Z=1.0><W=1.0>>"
                  "<Type=\"Point\"><Falloff=\"Linear\"><Range=%g><VolumeRange=%g><Shadow=\"None\">>>\n",
                  kLight[0], kLight[1], kLight[2], kLightRange, kLightRange);
    scene += buffer;
    for (int c = 0; c < kCubes; ++c)
    {
        float x = 0.0f, y = 0.0f;
        CubePosition(c, x, y);
        std::snprintf(buffer, sizeof(buffer),
                      "<MObject=<MItem=<Id=\"Cube%d\"><UId=%d><Active>"
                      "<ScriptedObject=<ScriptUnit=<ScriptPath=\"spin.nut\"><Class=\"Spin\">"
                      "<ParmList=<Parm=<Id=\"speed\"><Value=%g>>>>>>"
                      "<Object=<Item=<Position=<X=%g><Y=%g><Z=0.0>><Scale=<X=%g><Y=%g><Z=%g>>>"
                      "<Geometry=\"@sys/gen/cube\">>>\n",
                      c, 10 + c, double(SpeedOf(c)), double(x), double(y), double(kCubeScale), double(kCubeScale),
                      double(kCubeScale));
        scene += buffer;
    }
    std::snprintf(buffer, sizeof(buffer),
                  ">\n<Globals=<BackgroundColor=<X=%g><Y=%g><Z=%g>><AmbientColor=<X=%g><Y=%g><Z=%g>>"
                  "<AmbientIntensity=1.0>>\n<CurrentCamera=\"Eye\">\n>\n",
                  kBackground[0], kBackground[1], kBackground[2], kAmbient, kAmbient, kAmbient);
    scene += buffer;
    WriteText(folder / "cubes.nms", scene);
}

// The makers the viewer executable installs, for the parts a scene session
// of this benchmark uses.
class BenchSubsystems : public Bv::ViewerSubsystems
{
public:
    nRenderer* NewEGLRenderer() override { return new nEGLRenderer(); }
    nScriptVM* NewScriptVM() override { return new ZedezivVM; }
    nProject* NewProject(nScriptVM* vm, nResourceFactories* factories) override
    {
        return new (std::nothrow) nProject(vm, factories);
    }
    nScene* NewScene(nScriptVM* vm) override { return new (std::nothrow) nScene(vm); }
};

class Viewer
{
public:
    explicit Viewer(const std::filesystem::path& folder) : sceneSubsystems(&scriptSubsystems)
    {
        Bv::Platform* platform = Bv::Platform::Get();
        InstallResourceServices(platform->GetFileSystem());
        InstallScriptApi();
        Bv::InstallViewerServices(&subsystems);
        InstallSceneServices(&sceneSubsystems);
        viewer.SetSubsystems(&subsystems);
        nStack<nString> arguments;
        const std::string log = (folder / "viewer.log").string();
        for (const std::string& argument :
             {std::string("cubes.nms"), std::string("-log_file"), log, std::string("-no_log_popup"),
              std::string("-f"), folder.string(), std::string("-CC"), std::string(ZZ_CORE_FOLDER),
              std::string("-MD"), folder.string(), std::string("@bench/"), std::string("-C"),
              std::string("@bench/engine.cfg"), std::string("-r"), std::string("egl"), std::string("-m"),
              std::string("none")})
            arguments.Push(nString(argument.c_str()));
        if (!viewer.ParseCommandLine(arguments) || !viewer.LoadEngineConfig(viewer.settings.configPath.GetText()))
            return;
        for (int step = 0; step < 100 && viewer.state != Bv::ViewerBase::StateRunning; ++step)
            if (viewer.Step() == Bv::ViewerBase::StateQuit)
                return;
        if (viewer.state != Bv::ViewerBase::StateRunning || !viewer.renderer)
            return;
        window = reinterpret_cast<SDL_Window*>(viewer.renderer->GetOutputWindowHandle());
        context = SDL_GL_GetCurrentContext();
        ready = window && context;
    }
    ~Viewer()
    {
        if (ready)
            SDL_GL_MakeCurrent(window, context);
        viewer.Close();
        InstallSceneServices(nullptr);
        Bv::InstallViewerServices(nullptr);
    }

    void MakeCurrent() { SDL_GL_MakeCurrent(window, context); }
    bool Frame() { return viewer.Step() == Bv::ViewerBase::StateRunning; }

    BenchSubsystems subsystems;
    ScriptSceneSubsystems scriptSubsystems;
    nUISceneSubsystems sceneSubsystems;
    Bv::DesktopViewer viewer;
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool ready = false;
};

// ---------------------------------------------------------------- theirs

const char* const kVertexShader = R"(#version 130
uniform mat4 u_mvp;
uniform mat4 u_world;
in vec3 a_position;
in vec3 a_normal;
out vec3 v_position;
out vec3 v_normal;
void main()
{
    v_position = (u_world * vec4(a_position, 1.0)).xyz;
    v_normal = mat3(u_world) * a_normal;
    gl_Position = u_mvp * vec4(a_position, 1.0);
}
)";

const char* const kFragmentShader = R"(#version 130
uniform vec3 u_light;
uniform float u_range;
uniform float u_ambient;
in vec3 v_position;
in vec3 v_normal;
out vec4 o_colour;
void main()
{
    vec3 toLight = u_light - v_position;
    float distance = length(toLight);
    float falloff = clamp(1.0 - distance / u_range, 0.0, 1.0);
    float diffuse = max(dot(normalize(v_normal), toLight / distance), 0.0) * falloff;
    o_colour = vec4(vec3(u_ambient + diffuse), 1.0);
}
)";

// Row-major 4x4, column vectors, as uploaded with transpose.
struct Matrix
{
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

Matrix Multiply(const Matrix& a, const Matrix& b)
{
    Matrix out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a.m[r * 4 + k] * b.m[k * 4 + c];
            out.m[r * 4 + c] = sum;
        }
    return out;
}

// The camera's projection and view: left-handed, depth 0..1, the same
// numbers the engine's camera produces for this view.
Matrix ViewProjection()
{
    Matrix projection;
    const float depth = kFar - kNear;
    projection.m[0] = kZoom * float(kHeight) / float(kWidth);
    projection.m[5] = kZoom;
    projection.m[10] = kFar / depth;
    projection.m[11] = -kNear * kFar / depth;
    projection.m[14] = 1.0f;
    projection.m[15] = 0.0f;
    Matrix view;
    view.m[11] = -kCameraZ;
    return Multiply(projection, view);
}

GLuint Compile(GLenum kind, const char* source)
{
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok)
    {
        char text[1024];
        glGetShaderInfoLog(shader, sizeof(text), nullptr, text);
        std::fprintf(stderr, "plain shader: %s\n", text);
    }
    return shader;
}

// The plain side's script: one C call per cube and frame.
const char* const kPlainScript = R"(
speeds <- [];
for (local c = 0; c < cubes; c++)
    speeds.append(0.5 + 0.001 * c);
function frame(dt)
{
    foreach (c, speed in speeds)
        rotate(c, speed * dt);
}
)";

std::vector<float>* g_angles = nullptr;

SQInteger PlainRotate(HSQUIRRELVM vm)
{
    SQInteger cube = 0;
    SQFloat angle = 0.0f;
    if (SQ_FAILED(sq_getinteger(vm, 2, &cube)) || SQ_FAILED(sq_getfloat(vm, 3, &angle)) || cube < 0 ||
        cube >= SQInteger(g_angles->size()))
        return sq_throwerror(vm, "rotate(cube, angle)");
    (*g_angles)[size_t(cube)] += angle;
    return 0;
}

class Plain
{
public:
    explicit Plain(SDL_Window* window) : window(window), angles(kCubes, 0.0f)
    {
        context = SDL_GL_CreateContext(window);
        if (!context || SDL_GL_MakeCurrent(window, context) != 0)
            return;
        SDL_GL_SetSwapInterval(0);
        program = glCreateProgram();
        glAttachShader(program, Compile(GL_VERTEX_SHADER, kVertexShader));
        glAttachShader(program, Compile(GL_FRAGMENT_SHADER, kFragmentShader));
        glBindAttribLocation(program, 0, "a_position");
        glBindAttribLocation(program, 1, "a_normal");
        glLinkProgram(program);
        GLint linked = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (!linked)
            return;
        glUseProgram(program);
        mvpLocation = glGetUniformLocation(program, "u_mvp");
        worldLocation = glGetUniformLocation(program, "u_world");
        glUniform3fv(glGetUniformLocation(program, "u_light"), 1, kLight);
        glUniform1f(glGetUniformLocation(program, "u_range"), kLightRange);
        glUniform1f(glGetUniformLocation(program, "u_ambient"), kAmbient);
        BuildCube();
        viewProjection = ViewProjection();
        ready = OpenScript();
    }
    ~Plain()
    {
        if (vm)
            sq_close(vm);
        if (context)
        {
            SDL_GL_MakeCurrent(window, context);
            glDeleteBuffers(2, buffers);
            glDeleteVertexArrays(1, &vertexArray);
            glDeleteProgram(program);
            SDL_GL_DeleteContext(context);
        }
    }

    void MakeCurrent() { SDL_GL_MakeCurrent(window, context); }

    bool Frame()
    {
        g_angles = &angles;
        sq_pushroottable(vm);
        sq_pushstring(vm, "frame", -1);
        if (SQ_FAILED(sq_get(vm, -2)))
            return false;
        sq_pushroottable(vm);
        sq_pushfloat(vm, 1.0f / 60.0f);
        const bool called = SQ_SUCCEEDED(sq_call(vm, 2, SQFalse, SQTrue));
        sq_pop(vm, 2);
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(kBackground[0], kBackground[1], kBackground[2], 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glUseProgram(program);
        glBindVertexArray(vertexArray);
        for (int c = 0; c < kCubes; ++c)
        {
            float x = 0.0f, y = 0.0f;
            CubePosition(c, x, y);
            const float s = std::sin(angles[size_t(c)]) * kCubeScale;
            const float k = std::cos(angles[size_t(c)]) * kCubeScale;
            Matrix world;
            world.m[0] = k;
            world.m[2] = s;
            world.m[3] = x;
            world.m[5] = kCubeScale;
            world.m[7] = y;
            world.m[8] = -s;
            world.m[10] = k;
            const Matrix mvp = Multiply(viewProjection, world);
            glUniformMatrix4fv(mvpLocation, 1, GL_TRUE, mvp.m);
            glUniformMatrix4fv(worldLocation, 1, GL_TRUE, world.m);
            glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr);
        }
        SDL_GL_SwapWindow(window);
        return called;
    }

    bool ready = false;

private:
    // 24 vertices (a normal per face), 36 indices.
    void BuildCube()
    {
        std::vector<float> vertices;
        std::vector<uint16_t> indices;
        const float corner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (int axis = 0; axis < 3; ++axis)
            for (float sign : {-1.0f, 1.0f})
            {
                const uint16_t first = uint16_t(vertices.size() / 6);
                for (int c = 0; c < 4; ++c)
                {
                    float p[3], n[3] = {0, 0, 0};
                    n[axis] = sign;
                    p[axis] = 0.5f * sign;
                    p[(axis + 1) % 3] = 0.5f * corner[c][0] * sign;
                    p[(axis + 2) % 3] = 0.5f * corner[c][1];
                    vertices.insert(vertices.end(), {p[0], p[1], p[2], n[0], n[1], n[2]});
                }
                for (uint16_t k : {0, 2, 1, 0, 3, 2})
                    indices.push_back(uint16_t(first + k));
            }
        glGenVertexArrays(1, &vertexArray);
        glBindVertexArray(vertexArray);
        glGenBuffers(2, buffers);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint16_t)), indices.data(),
                     GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                              reinterpret_cast<const void*>(3 * sizeof(float)));
    }

    bool OpenScript()
    {
        vm = sq_open(1024);
        sq_pushroottable(vm);
        sq_pushstring(vm, "rotate", -1);
        sq_newclosure(vm, PlainRotate, 0);
        sq_newslot(vm, -3, SQFalse);
        sq_pushstring(vm, "cubes", -1);
        sq_pushinteger(vm, kCubes);
        sq_newslot(vm, -3, SQFalse);
        sq_pop(vm, 1);
        if (SQ_FAILED(sq_compilebuffer(vm, kPlainScript, SQInteger(std::strlen(kPlainScript)), "plain", SQTrue)))
            return false;
        sq_pushroottable(vm);
        const bool ran = SQ_SUCCEEDED(sq_call(vm, 1, SQFalse, SQTrue));
        sq_pop(vm, 1);
        return ran;
    }

    SDL_Window* window;
    SDL_GLContext context = nullptr;
    HSQUIRRELVM vm = nullptr;
    std::vector<float> angles;
    GLuint program = 0;
    GLuint vertexArray = 0;
    GLuint buffers[2] = {0, 0};
    GLint mvpLocation = -1;
    GLint worldLocation = -1;
    Matrix viewProjection;
};

// ---------------------------------------------------------------- the run

// One round of frames on a side: process CPU seconds, or a negative value
// when a frame failed.
template <typename Side>
double Round(Side& side, int frames)
{
    side.MakeCurrent();
    const double start = ProcessSeconds();
    for (int f = 0; f < frames; ++f)
        if (!side.Frame())
            return -1.0;
    glFinish();
    return ProcessSeconds() - start;
}

void BM_Frame_OursOverTheirs(benchmark::State& state)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zz_frame_bench_" + std::to_string(getpid()));
    WriteContent(folder);
    Viewer ours(folder);
    if (!ours.ready)
    {
        std::filesystem::remove_all(folder);
        return state.SkipWithError("the viewer did not start its session; see its log");
    }
    if (Round(ours, kWarmUpFrames) < 0.0)
        return state.SkipWithError("the viewer's session ended during warm-up");
    const double engineOnlyPeak = PeakResidentMB();
    Plain theirs(ours.window);
    if (!theirs.ready || Round(theirs, kWarmUpFrames) < 0.0)
        return state.SkipWithError("no plain OpenGL program or script");
    double ourSeconds = 0.0, theirSeconds = 0.0;
    double ourLow = 1e9, ourHigh = 0.0, theirLow = 1e9, theirHigh = 0.0;
    for (auto _ : state)
        for (int r = 0; r < kRounds; ++r)
        {
            const double a = Round(ours, kFramesPerRound);
            const double b = Round(theirs, kFramesPerRound);
            if (a < 0.0 || b < 0.0)
                return state.SkipWithError("a frame failed");
            ourSeconds += a;
            theirSeconds += b;
            ourLow = std::min(ourLow, a), ourHigh = std::max(ourHigh, a);
            theirLow = std::min(theirLow, b), theirHigh = std::max(theirHigh, b);
        }
    const double frames = double(kRounds * kFramesPerRound);
    const double ourMs = ourSeconds / frames * 1e3, theirMs = theirSeconds / frames * 1e3;
    const double peak = PeakResidentMB();
    state.counters["ours_ms"] = ourMs;
    state.counters["theirs_ms"] = theirMs;
    state.counters["ratio"] = theirMs > 0.0 ? ourMs / theirMs : 0.0;
    state.counters["VmHWM_MB"] = peak;
    const char* threads = std::getenv("LP_NUM_THREADS");
    std::printf("%d cubes, %d frames a side at %dx%d, LP_NUM_THREADS=%s\n", kCubes, int(frames), kWidth, kHeight,
                threads ? threads : "(llvmpipe's default)");
    std::printf("process CPU per frame: ours / theirs = %.3f (%.2f ms vs %.2f ms; rounds %.2f-%.2f vs %.2f-%.2f ms; "
                "goal <= 1.3)\n",
                theirMs > 0.0 ? ourMs / theirMs : 0.0, ourMs, theirMs, ourLow / kFramesPerRound * 1e3,
                ourHigh / kFramesPerRound * 1e3, theirLow / kFramesPerRound * 1e3, theirHigh / kFramesPerRound * 1e3);
    std::printf("VmHWM: %.1f MB with the engine alone, %.1f MB at the end with both sides (goal < 200 MB)\n",
                engineOnlyPeak, peak);
    std::filesystem::remove_all(folder);
}

BENCHMARK(BM_Frame_OursOverTheirs)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
