// A whole viewer frame of 1 000 cubes, each turned every frame by its own
// script unit through RotateItem, lit by one point light without shadow
// (ours), against two plain OpenGL loops over the same cubes with the same
// lighting (ambient, diffuse and specular), turned by a plain Squirrel 3.1
// loop that calls one C function per cube (theirs):
// - two-pass draws what the forward technique draws: into an off-screen
//   target, a base pass (ambient) of every cube, then an additive pass of
//   the light over every cube, then one copy of the target to the window;
// - one-pass draws every cube once, ambient and light together, straight
//   into the window.
//
// Ours is the real viewer in this process: a scene session on generated
// content, stepped by DesktopViewer::Step, so each frame is the script
// update, the scene's render through the OpenGL renderer and the swap.
// The plain sides draw into the same window through a context of their
// own, so they see none of the engine's state. All swap with interval 0
// under the same LP_NUM_THREADS, and every side's frame ends in a flush: on
// SDL's offscreen driver the window is a pbuffer, whose swap flushes
// nothing, so a side drawing straight into it (one-pass) queued all the
// frames of a round in one llvmpipe scene, some 1.4 MB a frame, and the
// peak measured that backlog rather than any side's work. A real window's
// swap flushes; the sides drawing through a target were flushed by the
// next frame's target switch anyway. Rounds of 30 frames rotate between the three sides, 10
// rounds each; the figures are the median process CPU time per frame over
// the rounds (the driver's threads count on every side), with the calling
// thread's share of it beside (the rest is the rasteriser's), and the ratios
// ours / two-pass, goal at most 1.2, and ours / one-pass, reported; and the
// process's peak resident memory (VmHWM), goal under 200 MB.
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

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "../tests/support/CubeFrameScene.h"
#include "BenchSupport.h"

namespace {

using namespace CubeFrame;

constexpr int kRounds = 10;
constexpr int kFramesPerRound = 30;
constexpr int kWarmUpFrames = 10;
// The scene's lighting: the default material's white diffuse and specular
// and glossiness 0.4 (exponent 0.4 x 128), under a white light of specular
// intensity 1.
constexpr float kSpecular = 1.0f;
constexpr float kShininess = 0.4f * 128.0f;

double CpuSeconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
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

// The light over the ambient term: with u_ambient 0 it is the additive
// light pass, else the one pass. As the engine's forward light: linear
// falloff, Blinn-Phong specular with the view vector.
const char* const kFragmentShader = R"(#version 130
uniform vec3 u_light;
uniform vec3 u_eye;
uniform float u_range;
uniform float u_ambient;
uniform float u_specular;
uniform float u_shininess;
in vec3 v_position;
in vec3 v_normal;
out vec4 o_colour;
void main()
{
    vec3 toLight = u_light - v_position;
    float distance = length(toLight);
    vec3 l = toLight / max(distance, 0.0001);
    float falloff = clamp(1.0 - distance / u_range, 0.0, 1.0);
    vec3 n = normalize(v_normal);
    float ndl = max(dot(n, l), 0.0);
    vec3 h = normalize(l + normalize(u_eye - v_position));
    float specular = ndl > 0.0 ? pow(max(dot(n, h), 0.0), u_shininess) : 0.0;
    o_colour = vec4(vec3(u_ambient + (ndl + u_specular * specular) * falloff), 1.0);
}
)";

// The base pass: the ambient term alone.
const char* const kBaseVertexShader = R"(#version 130
uniform mat4 u_mvp;
in vec3 a_position;
void main()
{
    gl_Position = u_mvp * vec4(a_position, 1.0);
}
)";

const char* const kBaseFragmentShader = R"(#version 130
uniform float u_ambient;
out vec4 o_colour;
void main()
{
    o_colour = vec4(vec3(u_ambient), 1.0);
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

// What a plain side draws per frame.
enum class Passes
{
    // Every cube once, lit, into the window.
    One,
    // The forward technique's work: into a target, a base pass, an additive
    // light pass, then a copy to the window.
    Two,
};

GLuint Link(const char* vertex, const char* fragment)
{
    const GLuint program = glCreateProgram();
    const GLuint shaders[2] = {Compile(GL_VERTEX_SHADER, vertex), Compile(GL_FRAGMENT_SHADER, fragment)};
    glAttachShader(program, shaders[0]);
    glAttachShader(program, shaders[1]);
    glBindAttribLocation(program, 0, "a_position");
    glBindAttribLocation(program, 1, "a_normal");
    glLinkProgram(program);
    glDeleteShader(shaders[0]);
    glDeleteShader(shaders[1]);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked)
    {
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

// Both plain sides: one context (a second one would cost the process as
// much memory as the engine's scene), one script, the programs and the
// target of both.
class Plain
{
public:
    explicit Plain(SDL_Window* window) : window(window), angles(kCubes, 0.0f), worlds(kCubes), mvps(kCubes)
    {
        context = SDL_GL_CreateContext(window);
        if (!context || SDL_GL_MakeCurrent(window, context) != 0)
            return;
        SDL_GL_SetSwapInterval(0);
        program = Link(kVertexShader, kFragmentShader);
        if (!program)
            return;
        glUseProgram(program);
        ambientLocation = glGetUniformLocation(program, "u_ambient");
        mvpLocation = glGetUniformLocation(program, "u_mvp");
        worldLocation = glGetUniformLocation(program, "u_world");
        glUniform3fv(glGetUniformLocation(program, "u_light"), 1, kLight);
        const float eye[3] = {0.0f, 0.0f, kCameraZ};
        glUniform3fv(glGetUniformLocation(program, "u_eye"), 1, eye);
        glUniform1f(glGetUniformLocation(program, "u_range"), kLightRange);
        glUniform1f(glGetUniformLocation(program, "u_specular"), kSpecular);
        glUniform1f(glGetUniformLocation(program, "u_shininess"), kShininess);
        if (!MakeTarget())
            return;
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
            glDeleteProgram(baseProgram);
            glDeleteFramebuffers(1, &target);
            glDeleteTextures(2, targetTextures);
            SDL_GL_DeleteContext(context);
        }
    }

    void MakeCurrent() { SDL_GL_MakeCurrent(window, context); }

    bool Frame(Passes passes)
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
        for (int c = 0; c < kCubes; ++c)
        {
            float x = 0.0f, y = 0.0f;
            CubePosition(c, x, y);
            const float s = std::sin(angles[size_t(c)]) * kCubeScale;
            const float k = std::cos(angles[size_t(c)]) * kCubeScale;
            Matrix& world = worlds[size_t(c)];
            world.m[0] = k;
            world.m[2] = s;
            world.m[3] = x;
            world.m[5] = kCubeScale;
            world.m[7] = y;
            world.m[8] = -s;
            world.m[10] = k;
            mvps[size_t(c)] = Multiply(viewProjection, world);
        }
        if (passes == Passes::Two)
            glBindFramebuffer(GL_FRAMEBUFFER, target);
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(kBackground[0], kBackground[1], kBackground[2], 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glBindVertexArray(vertexArray);
        if (passes == Passes::Two)
        {
            glUseProgram(baseProgram);
            for (int c = 0; c < kCubes; ++c)
            {
                glUniformMatrix4fv(baseMvpLocation, 1, GL_TRUE, mvps[size_t(c)].m);
                glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr);
            }
            glDepthFunc(GL_LEQUAL);
            glDepthMask(GL_FALSE);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        }
        glUseProgram(program);
        glUniform1f(ambientLocation, passes == Passes::One ? kAmbient : 0.0f);
        for (int c = 0; c < kCubes; ++c)
        {
            glUniformMatrix4fv(mvpLocation, 1, GL_TRUE, mvps[size_t(c)].m);
            glUniformMatrix4fv(worldLocation, 1, GL_TRUE, worlds[size_t(c)].m);
            glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr);
        }
        if (passes == Passes::Two)
        {
            glDisable(GL_BLEND);
            glDepthMask(GL_TRUE);
            glDepthFunc(GL_LESS);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, target);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            glBlitFramebuffer(0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
        }
        SDL_GL_SwapWindow(window);
        return called;
    }

    bool ready = false;

private:
    // The off-screen target and the base pass's program.
    bool MakeTarget()
    {
        baseProgram = Link(kBaseVertexShader, kBaseFragmentShader);
        if (!baseProgram)
            return false;
        glUseProgram(baseProgram);
        baseMvpLocation = glGetUniformLocation(baseProgram, "u_mvp");
        glUniform1f(glGetUniformLocation(baseProgram, "u_ambient"), kAmbient);
        glGenTextures(2, targetTextures);
        glBindTexture(GL_TEXTURE_2D, targetTextures[0]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glBindTexture(GL_TEXTURE_2D, targetTextures[1]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, kWidth, kHeight, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                     nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &target);
        glBindFramebuffer(GL_FRAMEBUFFER, target);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, targetTextures[0], 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, targetTextures[1], 0);
        const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glUseProgram(program);
        return complete;
    }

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
    std::vector<Matrix> worlds;
    std::vector<Matrix> mvps;
    GLuint program = 0;
    GLuint baseProgram = 0;
    GLint baseMvpLocation = -1;
    GLuint target = 0;
    GLuint targetTextures[2] = {0, 0};
    GLuint vertexArray = 0;
    GLuint buffers[2] = {0, 0};
    GLint ambientLocation = -1;
    GLint mvpLocation = -1;
    GLint worldLocation = -1;
    Matrix viewProjection;
};

// One plain side, as a round runs it.
struct PlainSide
{
    void MakeCurrent() { plain.MakeCurrent(); }
    bool Frame() { return plain.Frame(passes); }

    Plain& plain;
    Passes passes;
};

// ---------------------------------------------------------------- the run

// A round's CPU seconds: the whole process's, and the calling thread's
// share (the script, the engine or the plain loop, and the driver's own
// work on that thread: vertex shading and binning); the rest is llvmpipe's
// rasteriser threads. A negative process time: a frame failed.
struct RoundTime
{
    double process = -1.0;
    double caller = 0.0;
};

template <typename Side>
RoundTime Round(Side& side, int frames)
{
    side.MakeCurrent();
    const double start = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double callerStart = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    for (int f = 0; f < frames; ++f)
    {
        if (!side.Frame())
            return {};
        // What a swap on a real window does; the offscreen driver's swap
        // does not (see the header).
        glFlush();
    }
    glFinish();
    return {CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - start, CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - callerStart};
}

// Milliseconds per frame of a round's seconds.
double FrameMs(double seconds)
{
    return seconds / kFramesPerRound * 1e3;
}

void BM_Frame_OursOverTheirs(benchmark::State& state)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zz_frame_bench_" + std::to_string(getpid()));
    WriteContent(folder);
    Session ours(folder, ZZ_CORE_FOLDER);
    if (!ours.ready)
    {
        std::filesystem::remove_all(folder);
        return state.SkipWithError("the viewer did not start its session; see its log");
    }
    if (Round(ours, kWarmUpFrames).process < 0.0)
        return state.SkipWithError("the viewer's session ended during warm-up");
    const double engineOnlyPeak = PeakResidentMB();
    Plain plain(ours.window);
    PlainSide twoPass{plain, Passes::Two};
    PlainSide onePass{plain, Passes::One};
    if (!plain.ready || Round(twoPass, kWarmUpFrames).process < 0.0 || Round(onePass, kWarmUpFrames).process < 0.0)
        return state.SkipWithError("no plain OpenGL program, target or script");
    // Per round: ours, two-pass, one-pass, the first side rotating.
    std::vector<double> times[3];
    std::vector<double> callerTimes[3];
    std::vector<double> twoRatios, oneRatios;
    for (auto _ : state)
        for (int r = 0; r < kRounds; ++r)
        {
            double seconds[3] = {};
            for (int k = 0; k < 3; ++k)
            {
                const int side = (r + k) % 3;
                const RoundTime time = side == 0   ? Round(ours, kFramesPerRound)
                                       : side == 1 ? Round(twoPass, kFramesPerRound)
                                                   : Round(onePass, kFramesPerRound);
                if (time.process < 0.0)
                    return state.SkipWithError("a frame failed");
                seconds[side] = time.process;
                callerTimes[side].push_back(FrameMs(time.caller));
            }
            for (int side = 0; side < 3; ++side)
                times[side].push_back(FrameMs(seconds[side]));
            twoRatios.push_back(seconds[0] / seconds[1]);
            oneRatios.push_back(seconds[0] / seconds[2]);
        }
    const double ourMs = zzbench::Median(times[0]);
    const double twoMs = zzbench::Median(times[1]);
    const double oneMs = zzbench::Median(times[2]);
    const double twoRatio = zzbench::Median(twoRatios);
    const double oneRatio = zzbench::Median(oneRatios);
    const double peak = PeakResidentMB();
    state.counters["ours_ms"] = ourMs;
    state.counters["two_pass_ms"] = twoMs;
    state.counters["one_pass_ms"] = oneMs;
    state.counters["ratio"] = twoRatio;
    state.counters["ratio_one_pass"] = oneRatio;
    state.counters["VmHWM_MB"] = peak;
    const char* threads = std::getenv("LP_NUM_THREADS");
    std::printf("%d cubes, %d rounds of %d frames a side at %dx%d, LP_NUM_THREADS=%s\n", kCubes, kRounds,
                kFramesPerRound, kWidth, kHeight, threads ? threads : "(llvmpipe's default)");
    auto range = [](const std::vector<double>& values) {
        return std::make_pair(*std::min_element(values.begin(), values.end()),
                              *std::max_element(values.begin(), values.end()));
    };
    const auto [ourLow, ourHigh] = range(times[0]);
    const auto [twoLow, twoHigh] = range(times[1]);
    const auto [oneLow, oneHigh] = range(times[2]);
    std::printf("process CPU per frame, medians of the rounds: ours %.2f ms (%.2f-%.2f), two-pass %.2f ms "
                "(%.2f-%.2f), one-pass %.2f ms (%.2f-%.2f)\n",
                ourMs, ourLow, ourHigh, twoMs, twoLow, twoHigh, oneMs, oneLow, oneHigh);
    std::printf("of which the calling thread (medians): ours %.2f ms, two-pass %.2f ms, one-pass %.2f ms; the "
                "rest is llvmpipe's rasteriser threads\n",
                zzbench::Median(callerTimes[0]), zzbench::Median(callerTimes[1]), zzbench::Median(callerTimes[2]));
    std::printf("ours / two-pass = %.3f (goal <= 1.2); ours / one-pass = %.3f\n", twoRatio, oneRatio);
    std::printf("VmHWM: %.1f MB with the engine alone, %.1f MB at the end with every side (goal < 200 MB)\n",
                engineOnlyPeak, peak);
    std::filesystem::remove_all(folder);
}

BENCHMARK(BM_Frame_OursOverTheirs)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
