// Frames drawn through the real OpenGL renderer on llvmpipe, compared with
// reference pictures: a clear, immediate coloured and textured triangles,
// a textured cube through the draw list, screen passes, the same cube after
// the context was made again, and a grab's byte order.

#include "EGLTestSupport.h"

#include <gtest/gtest.h>

#include "../video/GPUTestSupport.h"
#include "FrameCompare.h"
#include "core/nColor.h"
#include "core/nFrameArena.h"
#include "core/nVariant.h"
#include "core/nMatrix4.h"
#include "core/tVector2.h"
#include "platform/Platform.h"
#include "platform/io/CFile.h"
#include "resources/PictureCodec.h"
#include "resources/nMaterial.h"
#include "resources/nTrilist.h"
#include "video/egl_renderer/nEGLShader.h"
#include "video/gpu_base/nScreenPasses.h"
#include "video/nRenderResourceFactory.h"

using namespace egltest;

namespace {

// Side of the square hidden window in pixels. The range test derives its sample row and columns
// from it.
constexpr uint32_t kEGLSide = 96;

// The fixture opens a hidden 96x96 renderer over the core content, with all matrices at their
// default. Members are constructed in declaration order: the log, then the platform, then the core
// content. TearDown destroys the renderer before unsetting the picture file system.
class Frame : public VideoTest
{
protected:
    void SetUp() override
    {
        VideoTest::SetUp();
        // When VideoTest decides to skip, nothing is opened, and every test body is skipped too.
        if (IsSkipped())
            return;
        // The codecs are registered and the picture file system is pointed at the core content, so
        // "@core/..." textures can be loaded.
        RegisterPictureCodecs();
        SetPictureFileSystem(&core.fileSystem);
        renderer = std::make_unique<nEGLRenderer>();
        renderer->SetHiddenOutput(true);
        ASSERT_TRUE(renderer->Open(kEGLSide, kEGLSide, 32, false, nullptr)) << log.All();
        ASSERT_TRUE(renderer->Setup(true)) << log.All();
        // With view, projection and world all left at the default matrix, the immediate tests give
        // their vertices straight in clip space, from -1 to 1 across the window.
        nMatrix4 identity;
        renderer->SetViewMatrix(identity, &identity);
        renderer->SetProjectionMatrix(identity);
        renderer->SetWorldMatrix(identity, &identity);
    }
    void TearDown() override
    {
        renderer.reset();
        SetPictureFileSystem(nullptr);
        VideoTest::TearDown();
    }

    // The picture is heap-owned so lambdas and helpers can return it by value.
    std::unique_ptr<nPicture> Grab()
    {
        auto picture = std::make_unique<nPicture>();
        renderer->GrabDisplayToPicture(*picture);
        return picture;
    }

    // A side x side checker of two colours, RGBA bytes.
    nSharedPtr<nEGLTexture> Checker(uint32_t side, const uint8_t a[4], const uint8_t b[4])
    {
        // Texels where x+y is odd take colour a, the others take b. Texel (0,0) is therefore b,
        // and a 4x4 checker has 8 texels of each.
        std::vector<uint8_t> bytes(size_t(side) * side * 4);
        for (uint32_t y = 0; y < side; ++y)
            for (uint32_t x = 0; x < side; ++x)
                std::copy(((x + y) & 1) ? a : b, (((x + y) & 1) ? a : b) + 4, &bytes[(size_t(y) * side + x) * 4]);
        // The shared pointer takes over the texture that NewTexture returned.
        nSharedPtr<nEGLTexture> texture(static_cast<nEGLTexture*>(renderer->NewTexture("checker")));
        EXPECT_TRUE(texture->Upload(bytes.data(), side, side, 0, 0, 0));
        // Nearest filtering keeps each checker square a solid colour instead of blending
        // neighbours.
        texture->SetFiltering(nTextureParm::FilterNearest);
        return texture;
    }

    // The platform, made by the first frame otherwise, installs its own file
    // system: it must come before the core content's.
    struct PlatformFirst
    {
        // Calling Get builds the platform here, before CoreContent is constructed.
        PlatformFirst() { Bv::Platform::Get(); }
    };

    CapturedLog log;
    PlatformFirst platform;
    varianttest::CoreContent core;
    std::unique_ptr<nEGLRenderer> renderer;
};

// A 60-degree perspective looking along +Z, depth 0 at near and 1 at far.
nMatrix4 Perspective(float nearDistance, float farDistance)
{
    // f is the square root of 3, the cotangent of 30 degrees, so a square viewport sees 60 degrees
    // both ways.
    const float f = 1.7320508f;
    nMatrix4 p;
    p(0, 0) = f;
    p(1, 1) = f;
    // With w taken from view z, depth becomes (far*z - near*far) / ((far - near)*z), which is 0 at
    // z = near and 1 at z = far. For near 0.5 and far 20 this gives p(2,2) ≈ 1.0256 and p(2,3) ≈
    // -0.5128.
    p(2, 2) = farDistance / (farDistance - nearDistance);
    p(2, 3) = -nearDistance * farDistance / (farDistance - nearDistance);
    p(3, 2) = 1.0f;
    p(3, 3) = 0.0f;
    return p;
}

// A unit cube, four vertices a face with their own UVs and normals.
std::unique_ptr<nTrilist> CubeList()
{
    // Six faces of 4 vertices make 24 vertices, and two triangles each make 36 indices. Faces do
    // not share vertices, so every face keeps its own normal and UVs.
    auto list = std::make_unique<nTrilist>();
    list->vertices.Resize(24);
    list->normals.Resize(24);
    list->uvs[0].Resize(24);
    list->indices.Resize(36);
    const nVector axes[3] = {nVector(1, 0, 0, 0), nVector(0, 1, 0, 0), nVector(0, 0, 1, 0)};
    const float corner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    uint32_t v = 0;
    uint32_t i = 0;
    for (int axis = 0; axis < 3; ++axis)
    {
        for (float sign : {-1.0f, 1.0f})
        {
            // n is the face's axis, and u and w are the next two axes in cyclic order. This makes
            // u cross w equal to n for every axis.
            const nVector& n = axes[axis];
            const nVector& u = axes[(axis + 1) % 3];
            const nVector& w = axes[(axis + 2) % 3];
            for (int c = 0; c < 4; ++c)
            {
                // On the negative face the u coordinate is mirrored. This reverses the corner
                // order, so the faces at -n and +n both wind the same way seen from outside.
                const float a = corner[c][0] * sign;
                const float b = corner[c][1];
                list->vertices[v + c] = nVector(0.5f * (n.x * sign + u.x * a + w.x * b),
                                                0.5f * (n.y * sign + u.y * a + w.y * b),
                                                0.5f * (n.z * sign + u.z * a + w.z * b), 1.0f);
                list->normals[v + c] = nVector(n.x * sign, n.y * sign, n.z * sign, 0.0f);
                // UVs use the unmirrored corner, and v runs downward: corner (-1, 1) maps to UV
                // (0, 0), the texture's top-left.
                list->uvs[0][v + c] = tVector2<float>(corner[c][0] * 0.5f + 0.5f, 0.5f - corner[c][1] * 0.5f);
            }
            // Triangles 0,1,2 and 0,2,3 split each face's quad along its first-to-third-corner
            // diagonal.
            for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u})
                list->indices[i++] = v + k;
            v += 4;
        }
    }
    return list;
}

// A square of side 1 in the XY plane facing the camera, UVs over it.
std::unique_ptr<nTrilist> QuadList()
{
    auto list = std::make_unique<nTrilist>();
    list->vertices.Resize(4);
    list->normals.Resize(4);
    list->uvs[0].Resize(4);
    list->indices.Resize(6);
    // The corners run bottom-left, top-left, top-right, bottom-right. Triangle 0,1,2 covers the
    // half where y >= x, and 0,2,3 covers the other half.
    const float corner[4][2] = {{-0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, -0.5f}};
    for (uint32_t c = 0; c < 4; ++c)
    {
        list->vertices[c] = nVector(corner[c][0], corner[c][1], 0.0f, 1.0f);
        // The normal points to -Z, toward a camera placed at negative z looking along +Z.
        list->normals[c] = nVector(0.0f, 0.0f, -1.0f, 0.0f);
        // u = x + 0.5 and v = 0.5 - y, so the top-left corner (-0.5, 0.5) gets UV (0, 0).
        list->uvs[0][c] = tVector2<float>(corner[c][0] + 0.5f, 0.5f - corner[c][1]);
    }
    const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
    for (uint32_t i = 0; i < 6; ++i)
        list->indices[i] = indices[i];
    return list;
}

gputest::TestItem PlacedItem(const nVector& position, const nVector& angles)
{
    gputest::TestItem item;
    // Scale is always 1. The previous matrix equals the current world, as for an item that has not
    // moved.
    item.world = nMatrix4::ComposeEuler(position, angles, nVector(1.0f, 1.0f, 1.0f));
    item.inverse = nMatrix4::InverseTransform(item.world);
    item.previous = item.world;
    return item;
}

// A scene of textured cubes drawn through the draw list.
class DrawListFrame : public Frame
{
protected:
    void SetUp() override
    {
        Frame::SetUp();
        // HasFatalFailure stops here when Frame's SetUp failed an ASSERT, so a renderer that did
        // not open is never used.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The camera sits 2.6 units before the origin looking along +Z. The unit cube at the
        // origin lies well inside the 0.5 to 20 depth range.
        view.world = nMatrix4::FromPosition(nVector(0.0f, 0.0f, -2.6f));
        view.inverse = nMatrix4::InverseTransform(view.world);
        view.previous = view.world;
        view.projection = Perspective(0.5f, 20.0f);
        environment.view = &view;
        environment.ambient = nColor(1.0f, 1.0f, 1.0f, 1.0f);
        renderer->SetEnvironment(&environment);
        renderer->SetViewItem(&view);
    }
    void TearDown() override
    {
        // The renderer is null when SetUp skipped. Otherwise the environment and view are detached
        // first, because they are members that die with the fixture.
        if (renderer)
        {
            renderer->SetEnvironment(nullptr);
            renderer->SetViewItem(nullptr);
        }
        // Each Release balances the AddRef taken in Material or Geometry.
        for (nGPUGeometry* geometry : geometries)
            geometry->Release();
        for (nGPUMaterial* material : materials)
            material->Release();
        Frame::TearDown();
    }

    // The helper fills a material description, with an optional shader path and an optional
    // diffuse texture on UV map 0. It then loads that description into a new GPU material. A
    // failed load is a non-fatal failure with the log attached, and the material is still returned
    // and released later.
    nGPUMaterial* Material(const char* name, const char* texture, uint32_t flags, uint32_t blendOp = nBlendOpNone,
                           float opacity = 1.0f, const char* shader = nullptr)
    {
        nMaterial source;
        source.name = name;
        if (shader)
            source.shaderPath = shader;
        source.renderFlags = flags;
        source.blendOp = blendOp;
        source.opacity = opacity;
        if (texture)
            source.NewTextureStage(nTextureChannelDiffuse, texture, nUVSourceUVMap, 0);
        auto* material = static_cast<nGPUMaterial*>(renderer->NewMaterial(name));
        material->AddRef();
        EXPECT_TRUE(material->Load(renderer->GetResourceFactory(), source)) << log.All();
        materials.push_back(material);
        return material;
    }
    nGPUGeometry* Geometry(const nTrilist& list, nGPUMaterial* material)
    {
        // The geometry gets exactly one display list, built from the trilist with the given
        // material.
        auto* geometry = static_cast<nGPUGeometry*>(renderer->NewGeometry("cube"));
        geometry->AddRef();
        geometry->displayLists.Resize(1);
        geometry->displayLists[0] = renderer->NewDisplayList();
        EXPECT_TRUE(geometry->displayLists[0]->Build(list, material));
        geometries.push_back(geometry);
        return geometry;
    }
    // Every frame queues the same renderable, then runs begin, render and end on the draw list,
    // then resets the queue.
    void DrawFrame()
    {
        renderer->AddToQueue(&renderable);
        renderer->BeginDrawList();
        renderer->RenderList();
        renderer->EndDrawList();
        renderer->ResetQueue();
    }

    gputest::TestView view;
    gputest::TestEnvironment environment;
    gputest::TestRenderable renderable;
    std::vector<nGPUMaterial*> materials;
    std::vector<nGPUGeometry*> geometries;
};

TEST_F(Frame, AClearFillsTheFrame)
{
    // An opaque clear to (0.2, 0.4, 0.6), compared with the stored "clear" frame.
    renderer->ClearFrame(0.2f, 0.4f, 0.6f, 1.0f, 1.0f, 3);
    std::unique_ptr<nPicture> frame = Grab();
    EXPECT_EQ(CompareWithReference(*frame, "clear"), "");
}

TEST_F(Frame, AGrabOfRedStartsWithRed)
{
    renderer->ClearFrame(1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1);
    std::unique_ptr<nPicture> frame = Grab();
    ASSERT_TRUE(frame->HasPixels());
    // The grab's first byte is red at 255 and its third is blue at 0. So grabbed pixels are in RGB
    // order, not the BGR order of a TGA file.
    EXPECT_EQ(frame->GetBuffer()[0], 255);
    EXPECT_EQ(frame->GetBuffer()[2], 0);
}

TEST_F(Frame, ImmediateTrianglesColouredAndTextured)
{
    renderer->ClearFrame(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 3);
    const nVector coloured[3] = {nVector(-0.9f, -0.9f, 0.0f, 1.0f), nVector(-0.9f, 0.9f, 0.0f, 1.0f),
                                 nVector(0.0f, -0.9f, 0.0f, 1.0f)};
    const nColor colours[3] = {nColor(1.0f, 0.0f, 0.0f, 1.0f), nColor(0.0f, 1.0f, 0.0f, 1.0f),
                               nColor(0.0f, 0.0f, 1.0f, 1.0f)};
    // Red, green and blue corners are interpolated across the left triangle. With
    // ImmediateNoCulling, the winding does not decide whether it is drawn.
    renderer->DrawTriangles(1, coloured, nullptr, colours, nullptr, nullptr, 0, ImmediateNoCulling, nullptr);
    const uint8_t white[4] = {255, 255, 255, 255};
    const uint8_t orange[4] = {255, 128, 0, 255};
    auto checker = Checker(4, white, orange);
    const nVector textured[3] = {nVector(0.1f, 0.9f, 0.0f, 1.0f), nVector(0.9f, 0.9f, 0.0f, 1.0f),
                                 nVector(0.9f, -0.9f, 0.0f, 1.0f)};
    const tVector2<float> uvs[3] = {tVector2<float>(0.0f, 0.0f), tVector2<float>(1.0f, 0.0f),
                                    tVector2<float>(1.0f, 1.0f)};
    // The UVs (0,0), (1,0) and (1,1) map half the checker onto the right triangle, clockwise from
    // its top-left corner.
    renderer->DrawTriangles(1, textured, nullptr, nullptr, uvs, checker.Get(), 0, ImmediateNoCulling, nullptr);
    std::unique_ptr<nPicture> frame = Grab();
    EXPECT_EQ(CompareWithReference(*frame, "immediate_triangles"), "");
}

} // namespace

namespace {

TEST_F(DrawListFrame, ATexturedCube)
{
    // The material is unlit, so the cube shows the texture's own colours whatever the ambient.
    nGPUMaterial* material = Material("cube", "@core/builtin/maps/missing_texture.png", nRenderFlagUnlit);
    nGPUGeometry* cube = Geometry(*CubeList(), material);
    gputest::TestItem item = PlacedItem(nVector(0.0f, 0.0f, 0.0f), nVector(0.5f, 0.6f, 0.0f));
    renderable.entries = {{&item, cube}};
    DrawFrame();
    std::unique_ptr<nPicture> frame = Grab();
    EXPECT_EQ(CompareWithReference(*frame, "cube"), "") << log.All();
}

// A record of part of a square's list replayed straight into the window,
// all matrices the identity: only the triangles of its range are drawn.
// Catches a display list that draws every index whatever the record says,
// and one that draws the count from the list's first index.
TEST_F(DrawListFrame, ARecordDrawsOnlyItsRangeOfTheList)
{
    // Double-sided and untextured, so either triangle lights its pixels whatever its winding.
    nGPUMaterial* material = Material("ranged", nullptr, nRenderFlagUnlit | nRenderFlagDoubleSided);
    nGPUGeometry* square = Geometry(*QuadList(), material);
    nGPUDisplayList* list = square->GetDisplayList(0);
    ASSERT_EQ(list->GetIndexCount(), 6u);
    gputest::TestItem item;
    nGPURenderPass pass;
    pass.variant = PassConstant;
    struct RangeRow
    {
        const char* name;
        uint32_t first;
        uint32_t count;
        // Whether the triangle above the square's diagonal, and the one
        // below it, are drawn.
        bool above;
        bool below;
    };
    // "past the end" asks for 9 indices from index 3, where only 3 remain. Only the second
    // triangle may appear.
    const RangeRow rows[] = {{"whole", 0, 6, true, true},
                             {"first triangle", 0, 3, true, false},
                             {"second triangle", 3, 3, false, true},
                             {"past the end", 3, 9, false, true}};
    // On the middle row, left and right of the centre: the same triangles
    // whichever way up the grab is.
    const uint32_t row = kEGLSide / 2;
    // 96*35/100 = 33 and 96*65/100 = 62, about clip x = -0.30 and +0.30. Both lie inside the
    // square's half-width of 0.5 and mirror each other about the centre.
    const uint32_t left = kEGLSide * 35 / 100;
    const uint32_t right = kEGLSide * 65 / 100;
    for (const RangeRow& c : rows)
    {
        SCOPED_TRACE(c.name);
        // Target, viewport, clear and matrices are reset every row, so nothing from the previous
        // range's replay remains.
        renderer->BindRenderTarget(nullptr);
        renderer->SetViewport(nRectF(0.0f, 0.0f, float(kEGLSide), float(kEGLSide)));
        renderer->ClearFrame(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 3);
        nMatrix4 identity;
        renderer->SetViewMatrix(identity, &identity);
        renderer->SetProjectionMatrix(identity);
        nFrameArena arena;
        nDrawRecordList records(arena, 1);
        nDrawRecord* record = records.Append();
        ASSERT_NE(record, nullptr);
        // The record is first filled for the whole list. Only its range is then overwritten with
        // the row's values.
        ASSERT_TRUE(renderer->FillGeometryRecord(*record, list, &item, pass));
        record->Item().firstIndex = c.first;
        record->Item().indexCount = c.count;
        renderer->ReplayRecords(records);
        std::unique_ptr<nPicture> frame = Grab();
        ASSERT_TRUE(frame->HasPixels());
        ASSERT_EQ(frame->GetWidth(), kEGLSide);
        const uint8_t* pixels = frame->GetBuffer();
        auto drawn = [&](uint32_t x) {
            const uint8_t* pixel = pixels + (size_t(row) * kEGLSide + x) * 4;
            // The clear is black, so any non-zero red, green or blue byte means a triangle covered
            // the pixel.
            return pixel[0] + pixel[1] + pixel[2] > 0;
        };
        EXPECT_EQ(drawn(left), c.above) << log.All();
        EXPECT_EQ(drawn(right), c.below) << log.All();
    }
}

} // namespace

namespace {

// Sky layers: a vertical gradient below a layer of alpha stripes.
void SetSkyLayers(nEGLRenderer& renderer, gputest::TestEnvironment& environment)
{
    // Both layers are 16x16 and set row by row. In the gradient, channel 0 goes from 0 to 120,
    // channel 1 from 64 to 184, and channel 2 from 255 down to 75, all fully opaque. The stripes
    // are white, with alpha 160 on columns 4-7 and 12-15 and alpha 0 elsewhere.
    std::vector<uint8_t> gradient(16 * 16 * 4);
    std::vector<uint8_t> stripes(16 * 16 * 4);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x)
        {
            uint8_t* g = &gradient[(y * 16 + x) * 4];
            g[0] = uint8_t(y * 8), g[1] = uint8_t(64 + y * 8), g[2] = uint8_t(255 - y * 12), g[3] = 255;
            uint8_t* s = &stripes[(y * 16 + x) * 4];
            s[0] = 255, s[1] = 255, s[2] = 255, s[3] = (x / 4) % 2 ? 160 : 0;
        }
    const std::vector<uint8_t>* layers[2] = {&gradient, &stripes};
    for (int i = 0; i < 2; ++i)
    {
        nRenderTexture* texture = renderer.NewTexture(i ? "sky1" : "sky0");
        texture->AddRef();
        EXPECT_TRUE(texture->Upload(layers[i]->data(), 16, 16, 0, 0, 0));
        // Layer 0 is the gradient and layer 1 is the stripes. Each holds the reference taken by
        // AddRef.
        environment.layers[i] = texture;
    }
}

TEST_F(DrawListFrame, CubeBeforeTheSkyUnderABlendedAndAFrameCopyQuad)
{
    SetSkyLayers(*renderer, environment);
    nGPUMaterial* textured = Material("cube", "@core/builtin/maps/missing_texture.png", nRenderFlagUnlit);
    nGPUGeometry* cube = Geometry(*CubeList(), textured);
    // The glass blends by alpha at opacity 0.5. Its diffuse colour is set to yellow after loading.
    nGPUMaterial* blended = Material("glass", nullptr, nRenderFlagUnlit, nBlendOpAlpha, 0.5f);
    blended->diffuse = nColor(1.0f, 1.0f, 0.0f, 1.0f);
    nGPUGeometry* glass = Geometry(*QuadList(), blended);
    // The render test data is mounted at "@test/" so the frame-copy shader can be loaded by path.
    nSharedPtr<Bv::IO::CFile> data(new Bv::IO::CFile(ZZ_TEST_DATA_DIR "/render"));
    ASSERT_TRUE(core.fileSystem.Mount(data.Get(), "@test/"));
    nGPUMaterial* copying = Material("copy", nullptr, nRenderFlagUnlit | nRenderFlagUseFramebuffer, nBlendOpNone,
                                     1.0f, "@test/frame_copy.nsa");
    nGPUGeometry* lens = Geometry(*QuadList(), copying);
    // The glass at z -0.8 and the lens at z -1.0 both lie between the camera at -2.6 and the cube
    // at the origin. The glass is offset to the lower left and the lens to the upper right.
    gputest::TestItem cubeItem = PlacedItem(nVector(0.0f, 0.0f, 0.0f), nVector(0.5f, 0.6f, 0.0f));
    gputest::TestItem glassItem = PlacedItem(nVector(-0.4f, -0.3f, -0.8f), nVector(0.0f, 0.0f, 0.0f));
    gputest::TestItem lensItem = PlacedItem(nVector(0.55f, 0.45f, -1.0f), nVector(0.0f, 0.0f, 0.0f));
    renderable.entries = {{&cubeItem, cube}, {&glassItem, glass}, {&lensItem, lens}};
    DrawFrame();
    std::unique_ptr<nPicture> frame = Grab();
    EXPECT_EQ(CompareWithReference(*frame, "cube_sky_blend_copy"), "") << log.All();
}

} // namespace

namespace {

TEST_F(Frame, AFullScreenPassAndAScreenRectangle)
{
    // A render target, blue over red, as a post-processing input would be.
    nSharedPtr<nEGLTexture> target(static_cast<nEGLTexture*>(renderer->NewTexture("target")));
    // No pixel data is given: the target only gets 32x32 storage to be rendered into.
    ASSERT_TRUE(target->Upload(nullptr, 32, 32, 0, 0, nRenderTexture::UploadRenderTarget));
    std::unique_ptr<nGPUFBO> fbo(renderer->NewFBO());
    ASSERT_TRUE(fbo->Create());
    fbo->SetColorAttachment(target.Get());
    renderer->BindRenderTarget(fbo.get());
    renderer->SetViewport(nRectF(0.0f, 0.0f, 32.0f, 32.0f));
    renderer->ClearFrame(1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 3);
    const nRectF top(0.0f, 16.0f, 32.0f, 32.0f);
    renderer->SetClipping(&top);
    // With clipping set to rows 16 to 32, this second clear paints only half the target blue and
    // leaves the other half red.
    renderer->ClearFrame(0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1);
    renderer->SetClipping(nullptr);
    // The window and its full viewport must be back before the target is drawn onto it.
    renderer->BindRenderTarget(nullptr);
    renderer->SetViewport(nRectF(0.0f, 0.0f, float(kEGLSide), float(kEGLSide)));
    renderer->ClearFrame(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 3);
    nGPUShader* single = renderer->GetCoreShader(CoreSingleTexture);
    ASSERT_NE(single, nullptr);
    nScreenPasses passes(*renderer, renderer->GetFrame());
    // The single-texture core shader stretches the 32x32 target over the whole window.
    passes.DrawFullScreen(nullptr, single, 1.0f, 1.0f, target.Get());

    const uint8_t white[4] = {255, 255, 255, 255};
    const uint8_t green[4] = {0, 160, 0, 255};
    auto checker = Checker(4, white, green);
    const float rectangle[4] = {0.55f, 0.1f, 0.9f, 0.45f};
    const float uv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    passes.DrawRectangle(rectangle, checker.Get(), single, uv);
    std::unique_ptr<nPicture> frame = Grab();
    EXPECT_EQ(CompareWithReference(*frame, "screen_passes"), "") << log.All();
    fbo->Free();
}

} // namespace

namespace {

// The same frame before the context is made again and after the resources
// were reloaded: a generated cube (its display lists rebuilt from its name)
// and a textured triangle (its texture loaded again from its name).
TEST_F(DrawListFrame, TheCubeAgainAfterTheContextIsRecreated)
{
    nRenderResourceFactory* factory = renderer->GetResourceFactory();
    // Both are loaded by name, so ReloadResources can build the cube's display lists and the
    // texture again from those names.
    nSharedPtr<nRenderGeometry> cube(factory->LoadGeometry("@sys/gen/cube", false, nullptr));
    ASSERT_TRUE(cube.Get());
    nSharedPtr<nRenderTexture> texture(factory->LoadTexture("@core/builtin/maps/missing_texture.png", false, nullptr));
    ASSERT_TRUE(texture.Get());
    gputest::TestItem item = PlacedItem(nVector(0.0f, 0.2f, 0.0f), nVector(0.5f, 0.6f, 0.0f));
    renderable.entries = {{&item, cube.Get()}};
    environment.ambient = nColor(0.6f, 0.9f, 0.5f, 1.0f);
    // Each call draws the queued cube first. It then draws the textured triangle in the lower-left
    // clip corner at the default matrices, without culling or depth test, so the cube's depth
    // cannot hide it.
    auto frame = [&] {
        DrawFrame();
        const nVector corners[3] = {nVector(-0.9f, -0.9f, 0.0f, 1.0f), nVector(-0.9f, -0.3f, 0.0f, 1.0f),
                                    nVector(-0.3f, -0.9f, 0.0f, 1.0f)};
        const tVector2<float> uvs[3] = {tVector2<float>(0.0f, 1.0f), tVector2<float>(0.0f, 0.0f),
                                        tVector2<float>(1.0f, 1.0f)};
        nMatrix4 identity;
        renderer->SetViewMatrix(identity, &identity);
        renderer->SetProjectionMatrix(identity);
        renderer->SetWorldMatrix(identity, &identity);
        renderer->DrawTriangles(1, corners, nullptr, nullptr, uvs, texture.Get(), 0,
                                ImmediateNoCulling | ImmediateNoDepthTest, nullptr);
        return Grab();
    };
    std::unique_ptr<nPicture> before = frame();
    // Before and after are compared with the same reference, so recreating the context must change
    // nothing beyond the comparison's tolerance.
    EXPECT_EQ(CompareWithReference(*before, "reloaded"), "") << log.All();

    // A zero handle after closing shows the old window is gone before a new display of the same
    // size is made.
    renderer->CloseOutputWindows();
    ASSERT_EQ(renderer->GetOutputWindowHandle(), 0u);
    ASSERT_TRUE(renderer->CreateDisplay(kEGLSide, kEGLSide, 32, false, nullptr)) << log.All();
    // The log is cleared so only the reload's own messages are checked.
    log.lines.clear();
    renderer->ReloadResources(factory);
    EXPECT_TRUE(log.Has("[H] EGL context changed, reloading resources...\n"));
    EXPECT_TRUE(log.Has("Done reloading resources.\n"));
    renderer->SetViewport(nRectF(0.0f, 0.0f, float(kEGLSide), float(kEGLSide)));
    std::unique_ptr<nPicture> after = frame();
    EXPECT_EQ(CompareWithReference(*after, "reloaded"), "") << log.All();
    // No OpenGL error may be left pending after the reload and redraw.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace

namespace {

TEST_F(DrawListFrame, TheCubeWithAntialiasing)
{
    nVariant on(true);
    renderer->GetRegistry().SetKey("Antialiasing:Enable", &on);
    // The registry key takes effect through SetRenderTechnique. The assert stops the test if
    // antialiasing did not become active, rather than comparing an aliased frame.
    renderer->SetRenderTechnique(TechniqueNone, true);
    ASSERT_TRUE(renderer->IsAntialiasingActive());
    nGPUMaterial* material = Material("cube", "@core/builtin/maps/missing_texture.png", nRenderFlagUnlit);
    nGPUGeometry* cube = Geometry(*CubeList(), material);
    gputest::TestItem item = PlacedItem(nVector(0.0f, 0.0f, 0.0f), nVector(0.5f, 0.6f, 0.0f));
    renderable.entries = {{&item, cube}};
    DrawFrame();
    std::unique_ptr<nPicture> frame = Grab();
    EXPECT_EQ(CompareWithReference(*frame, "cube_antialiased"), "") << log.All();
    // The edges are blended: the frame is not the aliased one.
    EXPECT_NE(CompareWithReference(*frame, "cube"), "");
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace

namespace {

TEST_F(DrawListFrame, AMaterialWhoseProgramFailsLoadsAsTheMissingOne)
{
    nSharedPtr<Bv::IO::CFile> data(new Bv::IO::CFile(ZZ_TEST_DATA_DIR "/render"));
    ASSERT_TRUE(core.fileSystem.Mount(data.Get(), "@test/"));
    // The log is cleared so the compile error found below must come from this load.
    log.lines.clear();
    nSharedPtr<nRenderMaterial> material(
        renderer->GetResourceFactory()->LoadMaterial("@test/broken_program.nmm", true, nullptr));
    EXPECT_TRUE(log.Has("[!] Shader object compilation error (Fragment).\n")) << log.All();
    ASSERT_TRUE(material.Get());
    // The missing material's magenta, under the broken one's name.
    EXPECT_EQ(material->diffuse.r, 1.0f);
    EXPECT_EQ(material->diffuse.g, 0.0f);
    EXPECT_STREQ(material->GetName().GetText(), "@test/broken_program.nmm");
    auto* gpuMaterial = static_cast<nGPUMaterial*>(material.Get());
    ASSERT_NE(gpuMaterial->GetMaterialShader(), nullptr);
    auto* program = static_cast<nEGLShader*>(gpuMaterial->GetMaterialShader()->GetVariant(PassConstant));
    ASSERT_NE(program, nullptr);
    // The fallback's constant-pass variant has a non-zero program, so it can still be drawn.
    EXPECT_NE(program->GetProgram(), 0u);
}

} // namespace
