// Texture coordinates of plain materials' stages in the raytracer: the UV
// set, and the camera-based sources (the normal in camera space, the screen
// position, the sphere-mapped reflection of the view) read through the
// camera as Render took it.

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "RaytracerStage.h"
#include "../support/TestNumbers.h"
#include "resources/nPictureFormat.h"

namespace {

using namespace raytests;


// A 64 × 64 picture whose red is 4 × column and green 4 × row: a sample
// tells where it was taken.
nPicture* CoordinatePicture()
{
    nPicture* p = new nPicture();
    p->Alloc(64, 64, nPictureFormat::RGBA8);
    uint8_t* bytes = p->GetBuffer();
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x)
        {
            uint8_t* px = bytes + (y * 64 + x) * 4;
            px[0] = uint8_t(x * 4);
            px[1] = uint8_t(y * 4);
            px[2] = 0;
            px[3] = 255;
        }
    return p;
}

// A wide wall 10 ahead of a camera rolled a quarter turn about its view
// axis, so camera space is not world space; the zoom is 2. The wall's
// material shows its self-illumination stage alone.
struct StageFixture
{
    Stage stage;
    nMaterial* material = nullptr;
    nGeometry* wall = nullptr;
    nVector right, up, forward; // the camera's axes in the world

    explicit StageFixture(uint32_t source)
    {
        material = stage.Material("m", nColor(0, 0, 0));
        material->self = nColor(1, 1, 1, 1);
        material->textureStageCount = 1;
        material->stages[0].channel = nTextureChannelSelfIllum;
        material->stages[0].path = "tex/coordinates";
        material->stages[0].uvSource = source;
        stage.factory.pictures["tex/coordinates"] = CoordinatePicture();
        wall = Wall(40.0f, 10.0f, "m");
        stage.Object("wall", wall);
        nCamera* camera = static_cast<nCamera*>(stage.camera->GetItem());
        camera->SetRotation(nVector(0.0f, 0.0f, kHalfPi));
        camera->SetZoomFactor(2.0f);
        const nMatrix4& world = camera->GetMatrix();
        right = world.GetColumn(0);
        up = world.GetColumn(1);
        forward = world.GetColumn(2);
    }

    // Every binding of the wall gets this normal (the wall is not turned,
    // so object space is world space).
    void SetNormals(const nVector& n)
    {
        wall->vertexNormals.Resize(wall->bindings.GetCount());
        for (nVector& v : wall->vertexNormals)
            v = n;
    }

    // The hit of a camera ray towards a point given in camera space, as the
    // shading sees it.
    bool Hit(const nSoftRaytracer& tracer, const nVector& cameraPoint, nRayHit& hit) const
    {
        const nVector d = (right * cameraPoint.x + up * cameraPoint.y + forward * cameraPoint.z).Normalize();
        if (!tracer.GetCameraTree().TraceRay(hit, nVector(0, 0, 0), d, 0.0f))
            return false;
        hit.point = d * hit.t;
        nVector n;
        tracer.GetMaterialValue(n, hit, ChannelNormal);
        hit.normal = n.Normalize();
        return true;
    }
};

// How far apart two samples of the picture are, which wraps: 0 and 252
// are neighbours.
int Apart(int a, int b)
{
    const int d = std::abs(a - b);
    return std::min(d, 256 - d);
}

struct SourceCase
{
    const char* name;
    uint32_t source;
    // The binding normal: tilted from facing the camera by 30° towards
    // the camera's right (x) or up (y), in camera axes.
    float tiltRight, tiltUp;
    nVector towards; // in camera space
    float u, v;
};

TEST(StageSources, CameraBasedCoordinatesFollowTheCamera)
{
    const float s = 0.5f, c = std::sqrt(0.75f);
    const SourceCase cases[] = {
        // The normal in camera space, mapped from [-1, 1] to [0, 1].
        {"normal facing the camera", nUVSourceLSNormal, 0, 0, nVector(0, 0, 1), 0.5f, 0.5f},
        {"normal tilted right", nUVSourceLSNormal, s, 0, nVector(0, 0, 1), 0.75f, 0.5f},
        {"normal tilted up", nUVSourceLSNormal, 0, s, nVector(0, 0, 1), 0.5f, 0.75f},
        // The screen position: (1, 0.5) at depth 10 and zoom 2 is 0.2 right
        // and 0.1 up of the centre; u shrinks by the frame's 16 / 32.
        {"front map, centre", nUVSourceFrontMap, 0, 0, nVector(0, 0, 1), 0.5f, 0.5f},
        {"front map, right and up", nUVSourceFrontMap, 0, 0, nVector(1, 0.5f, 10), 0.55f, 0.45f},
        // A reflection straight back is the sphere map's centre; a normal
        // tilted by a reflects at 2a, which the map places sin(a) / 2 from
        // the centre, up being towards the picture's top.
        {"reflected back", nUVSourceSphericalEnvironment, 0, 0, nVector(0, 0, 1), 0.5f, 0.5f},
        {"reflected right", nUVSourceSphericalEnvironment, s, 0, nVector(0, 0, 1), 0.75f, 0.5f},
        {"reflected up", nUVSourceSphericalEnvironment, 0, s, nVector(0, 0, 1), 0.5f, 0.25f},
        // Seen aside, a wall facing straight back reflects the view aside.
        {"reflected aside", nUVSourceSphericalEnvironment, 0, 0, nVector(10 * c / s, 0, 10), 0.75f, 0.5f},
    };
    for (const SourceCase& k : cases)
    {
        StageFixture f(k.source);
        const float facing = std::sqrt(1.0f - k.tiltRight * k.tiltRight - k.tiltUp * k.tiltUp);
        f.SetNormals(f.right * k.tiltRight + f.up * k.tiltUp - f.forward * facing);
        nSoftRaytracer tracer(&f.stage.factory, nullptr);
        ASSERT_TRUE(tracer.SetScene(f.stage.scene.Get())) << k.name;
        // Render takes the camera and the frame's shape.
        nPicture frame;
        ASSERT_TRUE(tracer.Render(frame, 32, 16)) << k.name;
        nRayHit hit;
        ASSERT_TRUE(f.Hit(tracer, k.towards, hit)) << k.name;
        float u = -1.0f, v = -1.0f;
        tracer.GetStageUV(hit, f.material->stages[0], u, v);
        EXPECT_NEAR(u, k.u, 1e-4f) << k.name;
        EXPECT_NEAR(v, k.v, 1e-4f) << k.name;
    }
}

// The UV set, through the stage's matrix, and nothing for a point behind
// the camera.
TEST(StageSources, UVSetsAndPointsBehindTheCamera)
{
    StageFixture f(nUVSourceUVMap);
    const uint32_t n = f.wall->bindings.GetCount();
    f.wall->uvs[1].Resize(n);
    for (uint32_t b = 0; b < n; ++b)
    {
        const nVector& p = f.wall->vertices[f.wall->bindings[b]];
        f.wall->uvs[1][b].u = p.x / 80.0f + 0.5f;
        f.wall->uvs[1][b].v = p.y / 80.0f + 0.5f;
    }
    f.material->stages[0].uvChannel = 1;
    nSoftRaytracer tracer(&f.stage.factory, nullptr);
    ASSERT_TRUE(tracer.SetScene(f.stage.scene.Get()));
    nPicture frame;
    ASSERT_TRUE(tracer.Render(frame, 32, 16));
    nRayHit hit;
    ASSERT_TRUE(f.Hit(tracer, nVector(0, 0, 1), hit));
    float u = -1.0f, v = -1.0f;
    tracer.GetStageUV(hit, f.material->stages[0], u, v);
    EXPECT_NEAR(u, 0.5f, 1e-5f);
    EXPECT_NEAR(v, 0.5f, 1e-5f);

    nTextureStage front = f.material->stages[0];
    front.uvSource = nUVSourceFrontMap;
    hit.point = f.forward * -3.0f;
    tracer.GetStageUV(hit, front, u, v);
    EXPECT_EQ(u, 0.0f);
    EXPECT_EQ(v, 0.0f);
}

// A front-mapped wall filling the view shows the picture as the screen:
// pixel (column j, row i) of a 32 × 16 frame samples (j / 32, i / 16), and
// the stage's matrix applies after the mapping.
TEST(StageSources, AFrontMapCoversTheFrame)
{
    for (const bool mirrored : {false, true})
    {
        StageFixture f(nUVSourceFrontMap);
        if (mirrored)
        {
            f.material->stages[0].matrix(0, 0) = -1.0f;
            f.material->stages[0].matrix(0, 3) = 1.0f;
        }
        nSoftRaytracer tracer(&f.stage.factory, nullptr);
        nPicture frame;
        ASSERT_TRUE(TraceFirstPass(tracer, f.stage, frame, 32, 16));
        int worst = 0;
        for (uint32_t i = 0; i < 16; ++i)
            for (uint32_t j = 0; j < 32; ++j)
            {
                const uint32_t p = PixelAt(frame, j, i);
                const int column = mirrored ? 64 - 2 * int(j) : 2 * int(j);
                worst = std::max(worst, Apart(Red(p), 4 * (column % 64)));
                worst = std::max(worst, Apart(Green(p), 16 * int(i)));
                EXPECT_EQ(Blue(p), 0);
            }
        // A texel's step, for coordinates on texel edges (the picture wraps).
        EXPECT_LE(worst, 4) << (mirrored ? "mirrored" : "plain");
    }
}

// Shadow rays read a pane's opacity stage as camera rays do: through the
// stage's matrix. The pane's UVs all sit on the clear left half of the
// picture; the matrix can move them onto the opaque right half.
TEST(StageSources, ShadowRaysReadOpacityStagesThroughTheirMatrix)
{
    for (const bool shifted : {false, true})
    {
        Stage stage;
        nMaterial* glass = stage.Material("glass", nColor(1, 1, 1));
        glass->textureStageCount = 1;
        glass->stages[0].channel = nTextureChannelOpacity;
        glass->stages[0].path = "tex/halves";
        if (shifted)
            glass->stages[0].matrix(0, 3) = 0.5f;
        nPicture* halves = new nPicture();
        halves->Alloc(4, 1, nPictureFormat::RGBA8);
        const uint8_t bytes[16] = {255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 255, 255, 255, 255, 255};
        std::memcpy(halves->GetBuffer(), bytes, sizeof bytes);
        stage.factory.pictures["tex/halves"] = halves;
        nGeometry* pane = Wall(5.0f, 2.0f, "glass");
        pane->uvs[0].Resize(pane->bindings.GetCount());
        for (tVector2<float>& uv : pane->uvs[0])
        {
            uv.u = 0.125f;
            uv.v = 0.5f;
        }
        stage.Object("pane", pane);
        nSoftRaytracer tracer(&stage.factory, nullptr);
        ASSERT_TRUE(tracer.SetScene(stage.scene.Get()));
        nSoftRaytracer::RayContext context;
        EXPECT_FLOAT_EQ(tracer.TraceShadow(nVector(0, 0, 0), nVector(0, 0, 1), 10.0f, 32, context),
                        shifted ? 0.0f : 1.0f)
            << (shifted ? "shifted" : "plain");
    }
}

} // namespace
