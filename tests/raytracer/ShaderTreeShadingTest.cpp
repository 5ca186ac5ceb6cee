// Shader-tree materials in the raytracer: every node kind on one small
// fixture with known results, the outputs' defaults, the trees loaded with
// the geometry, and the shading that reads them.

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RaytracerStage.h"
#include "ReferencePicture.h"
#include "../support/TestNumbers.h"
#include "../support/MountedFolder.h"
#include "core/Clock.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "platform/JobSystem.h"
#include "platform/Platform.h"
#include "platform/io/CFile.h"
#include "platform/io/FileSystem.h"
#include "platform/io/FileSystemAccess.h"
#include "raytracer/nRayShaderTree.h"
#include "resources/PictureTGA.h"
#include "resources/nPictureFormat.h"
#include "video/nShaderBlocks.h"
#include "video/nShaderTree.h"
#include "../support/TestNumbers.h"

namespace {

using namespace raytests;


// A picture 4 × 1: two red pixels, then two green ones.
nPicture* RedGreen()
{
    // Builds the 4 × 1 texture that the sampler cases read. The fixture registers it under
    // "tex/redgreen", and the cases expect u 0.625 to land on green and a wrapped u of 1.125 to
    // land on red.
    nPicture* p = new nPicture();
    p->Alloc(4, 1, nPictureFormat::RGBA8);
    // Four bytes per pixel in RGBA order, all at full alpha: pixels 0 and 1 are (255, 0, 0, 255)
    // and pixels 2 and 3 are (0, 255, 0, 255).
    const uint8_t bytes[16] = {255, 0, 0, 255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
    // Copies exactly 16 bytes, which relies on the 4 × 1 RGBA8 buffer being packed with no row
    // padding.
    std::memcpy(p->GetBuffer(), bytes, sizeof bytes);
    return p;
}

// The fixture: a wall of side 2 in its own plane z = 0, facing -Z, at
// (0, 0, 10), turned a quarter about Z. Its UV set 0, binding normals and
// tangents are linear in the object-space position, so any hit interpolates
// them exactly: uv = ((x + 1) / 2, (y + 1) / 2), n = (x / 2, 0, -1),
// tangent (1, 0, y), bitangent (0, 1, 0). A slanted ray meets it at world
// (0.5, 0.25, 10), object (0.25, -0.5, 0), distance 12.5.
struct Fixture
{
    // Owns the factory and scene that every tracer in these tests is built on, so the fixture must
    // outlive those tracers.
    Stage stage;
    // Points into the stage and is kept so tests can change the material after construction.
    nMaterial* material = nullptr;
    nMObject* object = nullptr;
    // The fixture keeps this clock alive for as long as the scene uses it, because the scene only
    // receives the raw pointer from Get().
    nSharedPtr<Bv::Clock> clock{new Bv::Clock()};
    // With the direction below, the ray reaches the wall's plane z = 10 at t = 10 / 0.8 = 12.5, at
    // y = -7.25 + 0.6 × 12.5 = 0.25 and x = 0.5.
    const nVector origin{0.5f, -7.25f, 0.0f};
    // A unit vector, since 0.6² + 0.8² = 1, so hit.t is a true distance.
    const nVector direction{0.0f, 0.6f, 0.8f};

    // Each material colour is distinct, so every parameter case (Param 0 to 6) shows which field
    // it read. A shaderPath is set only when one is given, and null leaves the material without a
    // tree.
    explicit Fixture(const char* shaderPath = nullptr)
    {
        material = stage.Material("m", nColor(0.2f, 0.4f, 0.6f, 1.0f));
        material->specular = nColor(0.1f, 0.2f, 0.3f, 1.0f);
        material->ambient = nColor(0.7f, 0.8f, 0.9f, 1.0f);
        material->self = nColor(0.05f, 0.0f, 0.0f, 1.0f);
        material->glossiness = 0.3f;
        material->opacity = 0.9f;
        material->reflection = 0.7f;
        if (shaderPath)
            material->shaderPath = shaderPath;
        // Every per-binding array below is resized to the binding count, so each corner of each
        // face gets its own UV, normal and tangent frame.
        nGeometry* g = Wall(1.0f, 0.0f, "m");
        const uint32_t n = g->bindings.GetCount();
        g->uvs[0].Resize(n);
        g->vertexNormals.Resize(n);
        g->vertexTangentFrames.Resize(n);
        for (uint32_t b = 0; b < n; ++b)
        {
            // Values are computed from the shared vertex position, so bindings of the same corner
            // agree. For example, corner (1, 1) gets uv (1, 1), normal (0.5, 0, -1) and tangent
            // (1, 0, 1).
            const nVector& p = g->vertices[g->bindings[b]];
            g->uvs[0][b].u = (p.x + 1.0f) * 0.5f;
            g->uvs[0][b].v = (p.y + 1.0f) * 0.5f;
            // This normal is not unit length. The test expects the raw interpolated (0.125, 0, -1)
            // from the normal node and normalises it only inside the tangent-frame matrix.
            g->vertexNormals[b] = nVector(p.x * 0.5f, 0.0f, -1.0f);
            g->vertexTangentFrames[b].tangent = nVector(1.0f, 0.0f, p.y);
            g->vertexTangentFrames[b].bitangent = nVector(0.0f, 1.0f, 0.0f);
        }
        // Placing the wall at z = 10 is what makes the ray hit at t = 12.5.
        object = stage.Object("wall", g, nVector(0, 0, 10));
        // A quarter turn about Z maps object (x, y) to world (-y, x), so the world hit (0.5, 0.25)
        // comes from object (0.25, -0.5).
        object->GetItem()->SetRotation(nVector(0.0f, 0.0f, kHalfPi));
        // Textures are looked up by name in the factory's picture map, and Texture("tex/redgreen")
        // resolves through this entry.
        stage.factory.pictures["tex/redgreen"] = RedGreen();
        // Tests read the total time back from the clock instead of assuming it, so a fixed step
        // keeps the value the same from run to run.
        clock->SetFixedStep(0.25f);
        stage.scene->SetClock(clock.Get());
    }

    // The hit as TraceRay sees it before shading.
    bool Hit(const nSoftRaytracer& tracer, nRayHit& hit) const
    {
        // Traces against the tree built by SetScene, with a minimum distance of 0. It returns
        // false when nothing is hit, in which case hit is left as TraceRay left it.
        if (!tracer.GetCameraTree().TraceRay(hit, origin, direction, 0.0f))
            return false;
        // TraceRay fills in t but this code still rebuilds point from it. The shader nodes read
        // the point, which is (0.5, 0.25, 10) at t = 12.5.
        hit.point = origin + direction * hit.t;
        return true;
    }
    // The scene set on the tracer, then the hit.
    bool Hit(nSoftRaytracer& tracer, nRayHit& hit)
    {
        // The cast is needed to pick the const overload; without it this call would recurse into
        // itself. A failed SetScene short-circuits, so no trace is attempted.
        return tracer.SetScene(stage.scene.Get()) && Hit(static_cast<const nSoftRaytracer&>(tracer), hit);
    }
};

// Blocks for one case; what the root reaches goes to the tree with it.
nShaderBlock* Node(int32_t type, std::initializer_list<nShaderBlock*> inputs = {})
{
    // Inputs are connected by position. A null entry leaves that slot open but still advances the
    // index, so {nullptr, x} connects x to input 1.
    nShaderBlock* block = CreateShaderBlock(type);
    uint32_t i = 0;
    for (nShaderBlock* input : inputs)
    {
        if (input)
        {
            // A refused link is reported with the block's type name and slot, but the half-wired
            // block is still returned, so the case then checks what evaluation does with it.
            EXPECT_TRUE(block->SetInput(i, input)) << GetShaderBlockTypeName(type) << " input " << i;
        }
        ++i;
    }
    return block;
}
// The defaults y = z = 0 and w = 1 are why Float(s) evaluates to (s, 0, 0, 1) and Vec3 results
// carry w = 1 in the cases.
nShaderBlock* Constant(uint32_t type, float x, float y = 0.0f, float z = 0.0f, float w = 1.0f)
{
    return new nConstantShaderBlock(type, x, y, z, w);
}
nShaderBlock* Vec4(float x, float y, float z, float w) { return Constant(ShaderTypeVec4, x, y, z, w); }
nShaderBlock* Vec3(float x, float y, float z) { return Constant(ShaderTypeVec3, x, y, z); }
nShaderBlock* Vec2(float x, float y) { return Constant(ShaderTypeVec2, x, y); }
nShaderBlock* Float(float s) { return Constant(ShaderTypeFloat, s); }
// Set 0 is the fixture's UV set. A set the geometry lacks evaluates to (0, 0, 0, 1), not a
// failure.
nShaderBlock* UV(int32_t set) { return new nGeometryUVShaderBlock(set); }
nShaderBlock* Texture(const char* path)
{
    auto* block = new nTextureShaderBlock();
    block->SetPath(path);
    return block;
}
// The indices map as 0 diffuse, 1 specular, 2 self, 3 ambient, 4 glossiness, 5 opacity and 6
// reflection. Index 7 makes evaluation fail.
nShaderBlock* Param(int32_t param) { return new nMaterialParamShaderBlock(param); }
// Selector 0 gives 0 and selectors 1 to 4 pick x, y, z, w. Applied to (1, 2, 3, 4), the selectors
// {4, 3, 1, 0} give (4, 3, 1, 0).
nShaderBlock* Swizzle(nShaderBlock* input, std::initializer_list<int32_t> selectors)
{
    auto* block = new nSwizzleShaderBlock();
    uint32_t i = 0;
    for (int32_t s : selectors)
        block->SetSelector(i++, s);
    // Unlike Node, a null input here is passed straight to SetInput and is expected to link.
    EXPECT_TRUE(block->SetInput(0, input));
    return block;
}
// Output component i reads only input i. Selector 0 gives 0, 1 gives 1, and 2 to 5 pick x, y, z, w
// of that input. So {3, 2, 0, 1} gives (y of input 0, x of input 1, 0, 1) = (2, 5, 0, 1).
nShaderBlock* Build(std::initializer_list<nShaderBlock*> inputs, std::initializer_list<int32_t> selectors)
{
    auto* block = new nBuildShaderBlock();
    uint32_t i = 0;
    for (int32_t s : selectors)
        block->SetSelector(i++, s);
    i = 0;
    for (nShaderBlock* input : inputs)
    {
        if (input)
        {
            // A null input skips its slot, and selectors then read that slot as unconnected. With
            // {2, 3, 4, 5}, component 3 comes from the missing fourth input and is 0.
            EXPECT_TRUE(block->SetInput(i, input));
        }
        ++i;
    }
    return block;
}

// Kinds 17 to 20 shown through what they do to a vector.
nShaderBlock* Apply(nShaderBlock* matrix, nShaderBlock* vector) { return Node(BlockMultiply, {matrix, vector}); }

// One table row: make builds a fresh block graph for each evaluation, and expected lists the
// components in the order of value.data.
struct KindCase
{
    const char* name;
    std::function<nShaderBlock*()> make;
    // Empty: the evaluation fails.
    std::vector<float> expected;
    // Vector is the default kind, so only matrix cases need to name their kind.
    nShaderTreeValue::Kind kind = nShaderTreeValue::Kind::Vector;
};

// Every node kind from 1 to 38 is evaluated at the fixture's single hit and checked against values
// derived by hand from the fixture geometry.
TEST(ShaderTreeShading, EveryNodeKindOnTheFixture)
{
    Fixture f;
    // A null job system makes the tracer render on the calling thread.
    nSoftRaytracer tracer(&f.stage.factory, nullptr);
    ASSERT_TRUE(tracer.SetScene(f.stage.scene.Get()));
    // A frame remembers the scene time (three fixed steps).
    for (int i = 0; i < 3; ++i)
        f.clock->Update();
    nPicture frame;
    ASSERT_TRUE(tracer.Render(frame, 2, 2));
    // Read after the render, so case 38 expects exactly the time the tracer recorded.
    const float time = f.clock->GetTotalSeconds();
    ASSERT_GT(time, 0.0f);
    nRayHit hit;
    // The non-const Hit sets the scene a second time before tracing, and the scene time is still
    // expected afterwards.
    ASSERT_TRUE(f.Hit(tracer, hit));
    ASSERT_NEAR(hit.t, 12.5f, 1e-4f);

    // inv5 normalises the tangent (1, 0, -0.5), whose length is √1.25. nl normalises the normal
    // (0.125, 0, -1), whose length is √(1 + 0.125²).
    const float inv5 = 1.0f / std::sqrt(1.25f), nl = 1.0f / std::sqrt(1.0f + 0.125f * 0.125f);
    using K = nShaderTreeValue::Kind;
    // The leading number in each name is the block kind. The nine matrix values list the x
    // components of tangent, bitangent and normal, then the y components, then the z components.
    const KindCase cases[] = {
        {"1 object-space position", [] { return Node(BlockGeometryVertex); }, {0.25f, -0.5f, 0.0f, 1.0f}},
        {"2 binding normal", [] { return Node(BlockGeometryNormal); }, {0.125f, 0.0f, -1.0f, 1.0f}},
        {"3 UV set 0", [] { return UV(0); }, {0.625f, 0.25f, 0.0f, 1.0f}},
        {"3 UV set the geometry lacks", [] { return UV(2); }, {0.0f, 0.0f, 0.0f, 1.0f}},
        {"4 skinning", [] { return Node(BlockGeometrySkinning); }, {}},
        {"5 binding tangent", [] { return Node(BlockGeometryRGB); }, {1.0f, 0.0f, -0.5f, 1.0f}},
        {"6 tangent frame",
         [] { return Node(BlockGeometryTangentFrame); },
         {inv5, 0.0f, 0.125f * nl, 0.0f, 1.0f, 0.0f, -0.5f * inv5, 0.0f, -nl},
         K::Matrix3},
        {"7 render buffer", [] { return Node(BlockRenderBuffer); }, {}},
        {"9 sample (u 0.625: green)",
         [] { return Node(BlockTextureSampler, {Texture("tex/redgreen"), UV(0)}); },
         {0.0f, 1.0f, 0.0f, 1.0f}},
        {"9 sample wraps (1.125, -0.5): red",
         [] { return Node(BlockTextureSampler, {Texture("tex/redgreen"), Vec2(1.125f, -0.5f)}); },
         {1.0f, 0.0f, 0.0f, 1.0f}},
        {"9 sample wraps a negative u (-0.375): green",
         [] { return Node(BlockTextureSampler, {Texture("tex/redgreen"), Vec2(-0.375f, 0.5f)}); },
         {0.0f, 1.0f, 0.0f, 1.0f}},
        {"9 no such picture",
         [] { return Node(BlockTextureSampler, {Texture("tex/none"), UV(0)}); },
         {0.0f, 0.0f, 0.0f, 0.0f}},
        {"9 no name", [] { return Node(BlockTextureSampler, {Texture(""), UV(0)}); }, {0.0f, 0.0f, 0.0f, 0.0f}},
        {"9 no UV", [] { return Node(BlockTextureSampler, {Texture("tex/redgreen")}); }, {}},
        {"10 constant", [] { return Vec4(1, 2, 3, 4); }, {1.0f, 2.0f, 3.0f, 4.0f}},
        {"11 colour",
         [] {
             // A colour block is made directly and set through SetColor rather than built with
             // Node.
             auto* c = new nColorShaderBlock();
             c->SetColor(0.5f, 0.25f, 0.125f, 1.0f);
             return c;
         },
         {0.5f, 0.25f, 0.125f, 1.0f}},
        {"12 diffuse", [] { return Param(0); }, {0.2f, 0.4f, 0.6f, 1.0f}},
        {"12 specular", [] { return Param(1); }, {0.1f, 0.2f, 0.3f, 1.0f}},
        {"12 self", [] { return Param(2); }, {0.05f, 0.0f, 0.0f, 1.0f}},
        {"12 ambient", [] { return Param(3); }, {0.7f, 0.8f, 0.9f, 1.0f}},
        {"12 glossiness", [] { return Param(4); }, {0.3f, 0.0f, 0.0f, 1.0f}},
        {"12 opacity", [] { return Param(5); }, {0.9f, 0.0f, 0.0f, 1.0f}},
        {"12 reflection", [] { return Param(6); }, {0.7f, 0.0f, 0.0f, 1.0f}},
        {"12 unknown parameter", [] { return Param(7); }, {}},
        {"13 material texture", [] { return new nMaterialTextureShaderBlock(0); }, {}},
        {"14 screen UV", [] { return Node(BlockScreenUV); }, {0.5f, 0.5f, 0.5f, 1.0f}},
        {"15 ray direction", [] { return Node(BlockViewVector); }, {0.0f, 0.6f, 0.8f, 1.0f}},
        {"16 viewport", [] { return Node(BlockViewport); }, {}},
        // The object axis that the item turns onto the ray comes out as +Z.
        {"17 normal view matrix",
         [] { return Apply(Node(BlockNormalViewMatrix), Vec3(0.6f, 0.0f, 0.8f)); },
         {0.0f, 0.0f, 1.0f, 1.0f}},
        {"18 the item's rotation", [] { return Apply(Node(BlockNormalMatrix), Vec3(1, 0, 0)); }, {0.0f, 1.0f, 0.0f, 1.0f}},
        // The hit seen from the ray: straight ahead at its distance, though
        // the ray starts off the world origin and runs slanted.
        {"19 model view matrix",
         [] { return Apply(Node(BlockModelViewMatrix), Node(BlockGeometryVertex)); },
         {0.0f, 0.0f, 12.5f, 1.0f}},
        {"20 world matrix", [] { return Apply(Node(BlockModelMatrix), Vec4(1, 0, 0, 1)); }, {0.0f, 1.0f, 10.0f, 1.0f}},
        {"21 blend", [] { return Node(BlockMix, {Vec4(1, 0, 0, 1), Vec4(0, 0, 1, 1), Float(0.25f)}); },
         {0.25f, 0.0f, 0.75f, 1.0f}},
        {"22 sum", [] { return Node(BlockAdd, {Vec4(1, 2, 3, 4), Vec4(0.5f, 0.5f, 0.5f, 0.5f)}); },
         {1.5f, 2.5f, 3.5f, 4.5f}},
        {"23 vector by vector", [] { return Node(BlockMultiply, {Vec4(1, 2, 3, 4), Vec4(2, 2, 2, 0.5f)}); },
         {2.0f, 4.0f, 6.0f, 2.0f}},
        {"23 vector by matrix (either order)", [] { return Node(BlockMultiply, {Vec3(1, 0, 0), Node(BlockNormalMatrix)}); },
         {0.0f, 1.0f, 0.0f, 1.0f}},
        {"23 matrix by matrix: a half turn",
         [] { return Node(BlockMultiply, {Node(BlockNormalMatrix), Node(BlockNormalMatrix)}); },
         {-1.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 1.0f},
         K::Matrix3},
        {"23 matrices of two sizes", [] { return Node(BlockMultiply, {Node(BlockNormalMatrix), Node(BlockModelMatrix)}); },
         {}},
        {"24 difference", [] { return Node(BlockSubtract, {Vec4(1, 2, 3, 4), Vec4(0.5f, 0.5f, 0.5f, 0.5f)}); },
         {0.5f, 1.5f, 2.5f, 3.5f}},
        {"25 quotient", [] { return Node(BlockDivide, {Vec4(1, 2, 3, 4), Vec4(2, 4, 6, 8)}); },
         {0.5f, 0.5f, 0.5f, 0.5f}},
        {"26 dot product", [] { return Node(BlockDot, {Vec4(1, 2, 3, 4), Vec4(4, 5, 6, 7)}); },
         {32.0f, 0.0f, 0.0f, 1.0f}},
        {"27 cross product", [] { return Node(BlockCross, {Vec3(1, 0, 0), Vec3(0, 1, 0)}); }, {0.0f, 0.0f, 1.0f, 1.0f}},
        {"28 clamp", [] { return Node(BlockClamp, {Vec4(-1, 0.5f, 2, 9), Vec4(0, 0, 0, 0), Vec4(1, 1, 1, 1)}); },
         {0.0f, 0.5f, 1.0f, 1.0f}},
        {"29 normalised", [] { return Node(BlockNormalize, {Vec3(3, 0, 4)}); }, {0.6f, 0.0f, 0.8f, 1.0f}},
        {"30 selection wzxn", [] { return Swizzle(Vec4(1, 2, 3, 4), {4, 3, 1, 0}); }, {4.0f, 3.0f, 1.0f, 0.0f}},
        {"31 composition y x 0 1",
         [] { return Build({Vec4(1, 2, 3, 4), Vec4(5, 6, 7, 8), Vec4(9, 10, 11, 12)}, {3, 2, 0, 1}); },
         {2.0f, 5.0f, 0.0f, 1.0f}},
        {"31 composition from an unconnected input",
         [] { return Build({Vec4(1, 2, 3, 4), Vec4(5, 6, 7, 8), Vec4(9, 10, 11, 12)}, {2, 3, 4, 5}); },
         {1.0f, 6.0f, 11.0f, 0.0f}},
        {"32 sin", [] { return Node(BlockSinus, {Float(kHalfPi)}); }, {1.0f, 0.0f, 0.0f, 1.0f}},
        {"33 cos", [] { return Node(BlockCosinus, {Float(0.0f)}); }, {1.0f, 0.0f, 0.0f, 1.0f}},
        {"34 power", [] { return Node(BlockPow, {Float(2.0f), Float(10.0f)}); }, {1024.0f, 0.0f, 0.0f, 1.0f}},
        {"35 absolute", [] { return Node(BlockAbs, {Vec4(-1, 2, -3, -4)}); }, {1.0f, 2.0f, 3.0f, -4.0f}},
        {"36 unpacked", [] { return Node(BlockUnpackColorToVector, {Vec4(0.75f, 0.25f, 0.5f, 0.2f)}); },
         {0.5f, -0.5f, 0.5f, 0.2f}},
        {"37 packed", [] { return Node(BlockPackVectorToColor, {Vec4(0.5f, -0.5f, 0.3f, 0.2f)}); },
         {0.75f, 0.25f, 0.3f, 0.2f}},
        {"38 scene time", [] { return Node(BlockClock); }, {time, 0.0f, 0.0f, 1.0f}},
        // The kinds that need the renderer produce nothing, and neither does
        // a node reading them.
        {"a skinning input fails its user",
         [] { return Node(BlockMultiply, {Node(BlockGeometrySkinning), Vec4(1, 1, 1, 1)}); },
         {}},
        {"a render buffer input fails its user",
         [] { return Node(BlockMultiply, {Vec4(1, 1, 1, 1), Node(BlockRenderBuffer)}); },
         {}},
        {"a material texture fails its sampler",
         [] { return Node(BlockTextureSampler, {new nMaterialTextureShaderBlock(0), UV(0)}); },
         {}},
        {"a failing input fails its user", [] { return Node(BlockAdd, {Node(BlockViewport), Vec4(1, 1, 1, 1)}); }, {}},
        {"21 blend without its factor", [] { return Node(BlockMix, {Vec4(1, 0, 0, 1), Vec4(0, 0, 1, 1)}); }, {}},

        {"a node shared by two inputs", [] {
             // The same block feeds both inputs, so uv(0.625, 0.25, 0, 1) is added to itself,
             // giving (1.25, 0.5, 0, 2).
             nShaderBlock* uv = UV(0);
             return Node(BlockAdd, {uv, uv});
         },
         {1.25f, 0.5f, 0.0f, 2.0f}},
    };
    for (const KindCase& c : cases)
    {
        // Each case gets a fresh tree, so blocks from one case never link into the next.
        nSharedPtr<nShaderTree> tree(new nShaderTree());
        tree->SetChannel(ChannelDiffuse, c.make());
        // The factory is passed so that texture paths resolve to its pictures. FromTree returns
        // null when it cannot convert the tree.
        const nSharedPtr<nRayShaderTree> traced = nRayShaderTree::FromTree(&f.stage.factory, tree.Get());
        ASSERT_TRUE(traced);
        nShaderTreeValue value;
        const bool ok = tracer.EvaluateShaderTree(hit, *traced, ChannelDiffuse, value);
        // An empty expected list means the evaluation must report failure, and its value is not
        // inspected.
        if (c.expected.empty())
        {
            EXPECT_FALSE(ok) << c.name;
            continue;
        }
        ASSERT_TRUE(ok) << c.name;
        // Kind and size are asserted before components, so a short value is never read past its
        // end.
        ASSERT_EQ(int(value.kind), int(c.kind)) << c.name;
        ASSERT_EQ(size_t(value.Size()), c.expected.size()) << c.name;
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_NEAR(value.data[i], c.expected[i], 1e-4f) << c.name << " component " << i;
    }

    // Kind 8 gives the name itself.
    nSharedPtr<nShaderTree> tree(new nShaderTree());
    // A bare texture block at the root is not sampled; its value is the texture's name.
    tree->SetChannel(ChannelDiffuse, Texture("tex/redgreen"));
    nShaderTreeValue name;
    // The converted tree is dereferenced without checking it for null.
    ASSERT_TRUE(tracer.EvaluateShaderTree(hit, *nRayShaderTree::FromTree(&f.stage.factory, tree.Get()),
                                          ChannelDiffuse, name));
    ASSERT_EQ(name.kind, nShaderTreeValue::Kind::TextureName);
    EXPECT_STREQ(name.name, "tex/redgreen");

    // Kind 6 on a geometry without tangents gives the identity axes.
    f.stage.factory.geometries["wall"]->vertexTangentFrames.Free();
    // This runs after the wall's tangent frames have been freed, so kind 6 has to fall back to the
    // identity axes instead of failing.
    nSharedPtr<nShaderTree> frameTree(new nShaderTree());
    frameTree->SetChannel(ChannelDiffuse, Node(BlockGeometryTangentFrame));
    nShaderTreeValue axes;
    ASSERT_TRUE(tracer.EvaluateShaderTree(hit, *nRayShaderTree::FromTree(&f.stage.factory, frameTree.Get()),
                                          ChannelDiffuse, axes));
    ASSERT_EQ(axes.kind, nShaderTreeValue::Kind::Matrix3);
    // Indices 0, 4 and 8 are the diagonal of the 3 × 3 matrix.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(axes.data[i], i % 4 == 0 ? 1.0f : 0.0f) << i;
}

// Divisions by zero, normalising nothing, powers without a real result and
// non-finite constants give 0 in the channel, never NaN or infinity.
TEST(ShaderTreeShading, NonFiniteResultsBecomeZero)
{
    Fixture f;
    nSoftRaytracer tracer(&f.stage.factory, nullptr);
    nRayHit hit;
    ASSERT_TRUE(f.Hit(tracer, hit));
    const float inf = std::numeric_limits<float>::infinity();
    // The replacement happens per component. (1, -2, 0, 4) / (0, 0, 0, 2) gives 1/0, -2/0 and 0/0
    // as 0, while the finite 4/2 stays 2.
    const KindCase cases[] = {
        {"25 by zero", [] { return Node(BlockDivide, {Vec4(1, -2, 0, 4), Vec4(0, 0, 0, 2)}); },
         {0.0f, 0.0f, 0.0f, 2.0f}},
        {"29 of a zero vector", [] { return Node(BlockNormalize, {Vec3(0, 0, 0)}); }, {0.0f, 0.0f, 0.0f, 1.0f}},
        {"29 of an infinite vector", [inf] { return Node(BlockNormalize, {Vec3(inf, 0, 0)}); },
         {0.0f, 0.0f, 0.0f, 1.0f}},
        {"34 negative base, fractional power", [] { return Node(BlockPow, {Float(-8.0f), Float(1.0f / 3.0f)}); },
         {0.0f, 0.0f, 0.0f, 1.0f}},
        {"34 zero to a negative power", [] { return Node(BlockPow, {Float(0.0f), Float(-1.0f)}); },
         {0.0f, 0.0f, 0.0f, 1.0f}},
        {"a NaN constant", [] { return Vec4(kNaN, 1, kNaN, 1); }, {0.0f, 1.0f, 0.0f, 1.0f}},
        {"25 of a zero quotient, then used", [] {
             // Zeros from 0/0 flow into the sum, so the result is exactly the addend 0.5 and not
             // NaN.
             return Node(BlockAdd, {Node(BlockDivide, {Vec4(0, 0, 0, 0), Vec4(0, 0, 0, 0)}), Vec4(0.5f, 0.5f, 0.5f, 0.5f)});
         },
         {0.5f, 0.5f, 0.5f, 0.5f}},
    };
    for (const KindCase& c : cases)
    {
        nSharedPtr<nShaderTree> tree(new nShaderTree());
        tree->SetChannel(ChannelDiffuse, c.make());
        nShaderTreeValue value;
        // Unlike the previous test, every case here must succeed, because bad numbers are cleaned
        // up rather than treated as failures.
        ASSERT_TRUE(
            tracer.EvaluateShaderTree(hit, *nRayShaderTree::FromTree(&f.stage.factory, tree.Get()), ChannelDiffuse, value))
            << c.name;
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(value.data[i], c.expected[i]) << c.name << " component " << i;
    }

    // Through the whole shading: a diffuse of 0 / 0 in front of a lamp gives
    // a black pixel, not an undefined byte.
    nSharedPtr<nShaderTree> tree(new nShaderTree());
    // (0, 1, 0, 1) / (0, 0, 0, 1) gives 0/0, 1/0, 0/0 and 1/1, which shading must turn into (0, 0,
    // 0, 1).
    tree->SetChannel(ChannelConstant, Node(BlockDivide, {Vec4(0, 1, 0, 1), Vec4(0, 0, 0, 1)}));
    // The diffuse is the square root of -1, which has no real value, and the test expects it to
    // come through as 0.
    tree->SetChannel(ChannelDiffuse, Node(BlockPow, {Float(-1.0f), Float(0.5f)}));
    const nSharedPtr<nRayShaderTree> traced = nRayShaderTree::FromTree(&f.stage.factory, tree.Get());
    // The tree is attached to the hit directly, without going through a material's shader file.
    hit.shaderTree = traced.Get();
    nVector v;
    tracer.GetMaterialValue(v, hit, ChannelConstant);
    EXPECT_EQ(v, nVector(0.0f, 0.0f, 0.0f, 1.0f));
}

// A chain of blends each reading the previous node twice has 2^n paths
// from the root: every node is still evaluated once, however deep.
TEST(ShaderTreeShading, DeepSharedChainsEvaluateEachNodeOnce)
{
    Fixture f;
    nSoftRaytracer tracer(&f.stage.factory, nullptr);
    nRayHit hit;
    ASSERT_TRUE(f.Hit(tracer, hit));
    nShaderBlock* node = Vec4(0.25f, 0.5f, 0.75f, 1.0f);
    nShaderBlock* half = Float(0.5f);
    // Links checked against one memo: the chain below a new node never
    // changes, so its types are found once, not once a link.
    nShaderTypeMemo memo;
    // A mix of a value with itself at 0.5 is that value, so the 3000 links leave the result equal
    // to the starting vector. The number of paths from the root doubles with each link.
    for (int i = 0; i < 3000; ++i)
    {
        nShaderBlock* mix = CreateShaderBlock(BlockMix);
        ASSERT_TRUE(mix->SetInput(0, node, memo) && mix->SetInput(1, node, memo) && mix->SetInput(2, half, memo));
        node = mix;
    }
    nSharedPtr<nShaderTree> tree(new nShaderTree());
    tree->SetChannel(ChannelDiffuse, node);
    // No factory is needed because the tree samples no textures.
    const nSharedPtr<nRayShaderTree> traced = nRayShaderTree::FromTree(nullptr, tree.Get());
    // 3002 steps means one step per distinct block: the 3000 mixes, the start vector and the one
    // shared 0.5 factor. Duplicated paths add no steps.
    ASSERT_EQ(traced->GetSteps(ChannelDiffuse).size(), 3002u);
    nShaderTreeValue value;
    ASSERT_TRUE(tracer.EvaluateShaderTree(hit, *traced, ChannelDiffuse, value));
    // An exact match is expected because each mix of equal inputs reproduces them bit for bit.
    EXPECT_EQ(value.GetVector(), nVector(0.25f, 0.5f, 0.75f, 1.0f));
}

// Outputs a tree lacks (or cannot compute) give the material's own values;
// the normal then is the interpolated binding normal.
TEST(ShaderTreeShading, MissingOutputsGiveTheMaterialsValues)
{
    // With no tree, an empty tree, or a tree whose every output fails, GetMaterialValue must
    // return the same fallback for each channel 1 to 8.
    Fixture f;
    nSoftRaytracer tracer(&f.stage.factory, nullptr);
    nRayHit hit;
    ASSERT_TRUE(f.Hit(tracer, hit));
    // Indexed by channel kind, so entry 0 is unused. Self-illumination and opacity are expected as
    // 0 and 1 here, not the material's 0.05 and 0.9, and modulate as white.
    const nVector defaults[] = {
        {},
        {0.125f, 0.0f, -1.0f, 1.0f}, // normal
        {0.2f, 0.4f, 0.6f, 1.0f},    // diffuse
        {1.0f, 1.0f, 1.0f, 1.0f},    // modulate
        {0.1f, 0.2f, 0.3f, 1.0f},    // specular
        {0.3f, 0.0f, 0.0f, 1.0f},    // glossiness
        {0.0f, 0.0f, 0.0f, 1.0f},    // self-illumination
        {1.0f, 0.0f, 0.0f, 1.0f},    // opacity
        {0.7f, 0.0f, 0.0f, 1.0f},    // reflection
    };
    nSharedPtr<nShaderTree> empty(new nShaderTree());
    // The null entry covers hits without any tree.
    std::vector<nSharedPtr<nRayShaderTree>> trees = {nullptr, nRayShaderTree::FromTree(nullptr, empty.Get())};
    // Every output of a tree made of a kind that needs the renderer.
    for (const int32_t renderOnly : {BlockGeometrySkinning, BlockRenderBuffer, BlockMaterialTexture, BlockViewport})
    {
        nSharedPtr<nShaderTree> failing(new nShaderTree());
        for (uint32_t kind = 1; kind <= 8; ++kind)
            failing->SetChannel(kind, renderOnly == BlockMaterialTexture ? new nMaterialTextureShaderBlock(0)
                                                                         : Node(renderOnly));
        trees.push_back(nRayShaderTree::FromTree(nullptr, failing.Get()));
    }
    for (const nSharedPtr<nRayShaderTree>& tree : trees)
        for (uint32_t kind = 1; kind <= 8; ++kind)
        {
            // Reassigned for every channel so that each tree in the list is tested on all eight
            // outputs.
            hit.shaderTree = tree.Get();
            nVector v;
            tracer.GetMaterialValue(v, hit, kind);
            EXPECT_NEAR(v.x, defaults[kind].x, 1e-5f) << kind;
            EXPECT_NEAR(v.y, defaults[kind].y, 1e-5f) << kind;
            EXPECT_NEAR(v.z, defaults[kind].z, 1e-5f) << kind;
            EXPECT_NEAR(v.w, defaults[kind].w, 1e-5f) << kind;
        }
}

// Shader paths under this prefix resolve into the folder mounted for the test.
constexpr const char* kPrefix = "@rtshader/";

// A shader file in the mounted folder; its path as materials name it.
std::string Write(const zztest::MountedFolder& folder, const char* name, const std::string& text)
{
    // The version header is always prepended, so an "empty" file still holds that header and
    // nothing else.
    folder.Write(name, "<Version=1.0>\n" + text);
    return std::string(kPrefix) + name;
}

// Trees are loaded with the geometry: only a file whose first root is a
// "ShaderMap" gives the material a tree.
TEST(ShaderTreeShading, MaterialsGetTheirTreeFromTheShaderFile)
{
    // Mounted for the length of the test, so every Write and the loads that follow go through this
    // prefix.
    zztest::MountedFolder folder(kPrefix);
    // A map with one Color entry of green (0, 1, 0, 1), whose Diffuse output reads block index 0.
    const std::string diffuseGreen =
        "<ShaderMap=<Map=<Entry=<Type=\"Color\"><Param=<Color=<X=0.0><Y=1.0><Z=0.0><W=1.0>>>>>"
        "<Diffuse=<Block=<Index=0>>>>";
    // tree says whether loading is expected to attach a tree to the hit.
    struct Case
    {
        const char* name;
        std::string path;
        bool tree;
    } cases[] = {
        {"a shader map", Write(folder, "map.nsa", diffuseGreen), true},
        {"a shader map after a comment line", Write(folder, "commented.nsa", "// a tree\n" + diffuseGreen), true},
        {"a shader program", Write(folder, "program.nsa", "<Shader=<Name=\"x\">>"), false},
        {"a shader map that is not the first root",
         Write(folder, "second.nsa", "<Shader=<Name=\"x\">>" + diffuseGreen), false},
        {"an empty file", Write(folder, "empty.nsa", ""), false},
        {"a broken file", Write(folder, "broken.nsa", "<ShaderMap=<Map="), false},
        {"a missing file", std::string(kPrefix) + "none.nsa", false},
    };
    for (const Case& c : cases)
    {
        // A new fixture per case, so each material loads its own file with the geometry.
        Fixture f(c.path.c_str());
        nSoftRaytracer tracer(&f.stage.factory, nullptr);
        nRayHit hit;
        ASSERT_TRUE(f.Hit(tracer, hit)) << c.name;
        // Only a first root of ShaderMap gives the hit a tree. Programs, maps that come second,
        // empty, broken and missing files all give none.
        EXPECT_EQ(hit.shaderTree != nullptr, c.tree) << c.name;
        nVector diffuse;
        tracer.GetMaterialValue(diffuse, hit, ChannelDiffuse);
        // Without a tree, the diffuse falls back to the material's own (0.2, 0.4, 0.6).
        EXPECT_EQ(diffuse, c.tree ? nVector(0.0f, 1.0f, 0.0f, 1.0f) : nVector(0.2f, 0.4f, 0.6f, 1.0f)) << c.name;
    }
}

// A tree saved as a shader file, the way content holds it.
std::string SaveTree(const char* name, nShaderTree& tree)
{
    // The file holds the tree as its only root, which is the layout the loader accepts. A failed
    // save is reported and the path is still returned.
    nMetaFile file;
    file.AddRoot(tree.ToMetaTag());
    const std::string path = std::string(kPrefix) + name;
    EXPECT_TRUE(nMetaFile::Save(path.c_str(), file));
    return path;
}

// The shading reads a tree material's outputs: normal, diffuse, self,
// opacity and reflection.
TEST(ShaderTreeShading, ShadingReadsTheOutputs)
{
    // Each case renders a wall behind a tree material, lit by an unshadowed lamp at the eye, then
    // traces one ray straight ahead and checks its colour.
    zztest::MountedFolder folder(kPrefix);
    struct Case
    {
        const char* name;
        std::function<void(nShaderTree&)> fill;
        nColor expected;
    } cases[] = {
        // Lit head-on by a lamp at the eye: the diffuse output.
        {"diffuse", [](nShaderTree& t) { t.SetChannel(ChannelDiffuse, Vec4(0, 1, 0, 1)); }, {0, 1, 0, 1}},
        {"diffuse and self",
         [](nShaderTree& t) {
             t.SetChannel(ChannelDiffuse, Vec4(0, 1, 0, 1));
             t.SetChannel(ChannelConstant, Vec4(0.5f, 0, 0, 1));
         },
         {0.5f, 1, 0, 1}},
        // A normal turned away from the lamp leaves it unlit.
        {"normal away from the light",
         [](nShaderTree& t) {
             t.SetChannel(ChannelDiffuse, Vec4(0, 1, 0, 1));
             t.SetChannel(ChannelNormal, Vec3(0, 0, 1));
         },
         {0, 0, 0, 1}},
        // Clear: the blue background comes through.
        {"opacity 0",
         [](nShaderTree& t) {
             t.SetChannel(ChannelDiffuse, Vec4(0, 1, 0, 1));
             t.SetChannel(ChannelOpacity, Float(0.0f));
         },
         {0, 0, 1, 1}},
        // A mirror of amount 0.5 adds half the background.
        {"reflection",
         [](nShaderTree& t) {
             t.SetChannel(ChannelDiffuse, Vec4(0.5f, 0, 0, 1));
             t.SetChannel(ChannelReflection, Float(0.5f));
         },
         {0.5f, 0, 0.5f, 1}},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        nSharedPtr<nShaderTree> tree(new nShaderTree());
        c.fill(*tree);
        // The counter gives each case its own file, so a tree saved by an earlier case is never
        // read in place of this one.
        const std::string path = SaveTree(("case" + std::to_string(n++) + ".nsa").c_str(), *tree);
        Stage stage;
        // A white base material, so any colour in the result comes from the tree's outputs.
        stage.Material("m", nColor(1, 1, 1))->shaderPath = path.c_str();
        stage.Object("wall", Wall(50.0f, 10.0f, "m"));
        stage.Light(nVector(0, 0, 0), false);
        nSoftRaytracer tracer(&stage.factory, nullptr);
        ASSERT_TRUE(tracer.SetScene(stage.scene.Get()));
        // A frame takes the lights and the background.
        nPicture frame;
        ASSERT_TRUE(tracer.Render(frame, 2, 2));
        // Fresh context and budget for a single primary ray traced by hand outside the frame.
        nSoftRaytracer::RayContext context;
        nSoftRaytracer::Budget budget{0, 2, 2};
        nColor out;
        // The ray leaves the lamp's position along +Z and meets the wall head-on, so the lamp
        // lights the hit along the same line.
        tracer.TraceRay(nVector(0, 0, 0), nVector(0, 0, 1), out, budget, nullptr, context);
        // Only r, g and b are compared; alpha is not checked.
        EXPECT_NEAR(out.r, c.expected.r, 1e-3f) << c.name;
        EXPECT_NEAR(out.g, c.expected.g, 1e-3f) << c.name;
        EXPECT_NEAR(out.b, c.expected.b, 1e-3f) << c.name;
    }
}

// The fixtures folder under a prefix of the platform's file system, for the
// length of a test.
struct MountedFixtures
{
    // This constant shadows the file-level kPrefix inside the struct, so fixture files live under
    // a separate prefix from the written shader files.
    static constexpr const char* kPrefix = "@rtdata/";
    MountedFixtures()
    {
        // Mounted in the constructor and unmounted in the destructor, so the prefix exists exactly
        // as long as this object.
        Bv::Platform::Get()->GetFileSystem()->Mount(new Bv::IO::CFile(ZZ_TEST_DATA_DIR "/raytracer"), kPrefix);
    }
    ~MountedFixtures() { Bv::Platform::Get()->GetFileSystem()->UnmountPrefix(kPrefix); }
    zztest::InstalledFileAccess fileAccess{zztest::kPlatformMounts};
};

// The reference picture: a wall whose shader tree blends a sampled checker
// with a colour across its width, behind a plainly coloured ball that casts
// a shadow on it. Made once, looked at and kept in the fixtures.
TEST(ShaderTreeShading, ReferencePictureOfABlendedTexture)
{
    // Declared first so it is destroyed last, after the stage and tracers that may read through
    // the prefix.
    MountedFixtures mounted;
    Stage stage;
    // The tree comes from a stored fixture file, not from one written during the test.
    stage.Material("tree", nColor(1, 1, 1))->shaderPath = "@rtdata/blend_tree.nsa";
    stage.Material("ball", nColor(0.3f, 0.5f, 0.9f));
    stage.factory.pictures["tex/checker"] = Checker();
    stage.Object("wall", WithPlanarUV(Wall(6.0f, 0.0f, "tree"), 0, 1), nVector(0, 0, 12));
    stage.Object("ball", MakeSphere(1.5f, 10, 16, "ball"), nVector(1.0f, -0.5f, 8.0f));
    stage.Light(nVector(-5, 4, 2), true);
    stage.scene->ambientColor = nColor(0.2f, 0.2f, 0.2f, 1.0f);
    stage.scene->ambientIntensity = 1.0f;
    nSoftRaytracer tracer(&stage.factory, nullptr);
    ASSERT_TRUE(tracer.SetScene(stage.scene.Get()));
    nPicture frame;
    // The single-threaded frame is the one compared with both the threaded frame and the reference
    // picture.
    ASSERT_TRUE(tracer.Render(frame, 64, 48));
    // Tiles on worker threads read the same trees and pictures: the same bytes.
    {
        Bv::Threading::JobSystem jobs;
        // Four workers so the 64 × 48 frame is split into tiles rendered in parallel.
        ASSERT_TRUE(jobs.Start(4));
        nSoftRaytracer threaded(&stage.factory, &jobs);
        ASSERT_TRUE(threaded.SetScene(stage.scene.Get()));
        nPicture again;
        ASSERT_TRUE(threaded.Render(again, 64, 48));
        // Compares 64 × 48 × 4 = 12288 bytes, four per pixel, so any difference between tiles and
        // the single-threaded pass fails the test.
        EXPECT_EQ(std::memcmp(again.GetBuffer(), frame.GetBuffer(), size_t(64) * 48 * 4), 0);
        // Stops the workers while both the jobs object and the threaded tracer are still alive.
        jobs.Stop();
    }

    // Only the single-threaded frame is compared against the stored picture; the threaded one has
    // already been shown to be identical.
    ExpectMatchesReference(frame, "blend_tree_64x48.tga");
}

} // namespace
