// Debug shapes drawn by the OpenGL renderer under a perspective camera,
// compared with a reference frame: a box, a sphere, a cone and a cross.

#include "CoreFrameFixture.h"

#include <cstring>

#include "video/nDebugDraw.h"

using namespace egltest;

namespace {

using DebugDrawFrame = CoreFrame<128>;

TEST_F(DebugDrawFrame, ShapesUnderAPerspectiveCamera)
{
    // A 60-degree perspective along +Z; the camera 6 units back.
    nMatrix4 projection;
    const float f = 1.7320508f;
    projection(0, 0) = f;
    projection(1, 1) = f;
    projection(2, 2) = 100.0f / 99.0f;
    projection(2, 3) = -100.0f / 99.0f;
    projection(3, 2) = 1.0f;
    projection(3, 3) = 0.0f;
    const nMatrix4 camera = nMatrix4::FromPosition(nVector(0.0f, 0.0f, -6.0f));
    const nMatrix4 view = nMatrix4::FromPosition(nVector(0.0f, 0.0f, 6.0f));
    renderer->SetProjectionMatrix(projection);
    renderer->SetViewMatrix(camera, &view);
    renderer->SetWorldMatrix(nMatrix4::FromPosition(nVector(9.0f, 9.0f, 9.0f)), nullptr);
    renderer->ClearFrame(0.05f, 0.05f, 0.1f, 1.0f, 1.0f, 3);

    DebugDrawCube(nVector(-1.5f, 1.0f, 0.0f), nVector(0.6f, 0.6f, 0.6f), nullptr, renderer.get());
    const nColor orange(1.0f, 0.5f, 0.0f, 1.0f);
    DebugDrawSphere(&orange, renderer.get(), nVector(1.5f, 1.0f, 0.0f), 0.8f);
    nMatrix3 upright; // the cone's Z axis along world Y
    const float axes[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};
    std::memcpy(upright.m, axes, sizeof axes);
    const nColor green(0.2f, 1.0f, 0.2f, 1.0f);
    DebugDrawCone(&upright, renderer.get(), nVector(-1.5f, -1.3f, 0.0f), 1.5f, 0.7f, &green, 0);
    DebugDrawCross(nVector(1.5f, -1.3f, 0.0f), renderer.get(), 0.7f, nullptr);
    EXPECT_EQ(std::memcmp(&renderer->GetWorldMatrix(), &nMatrix4::IdentityMatrix, sizeof(nMatrix4)), 0);

    nPicture frame;
    renderer->GrabDisplayToPicture(frame);
    EXPECT_EQ(CompareWithReference(frame, "debug_shapes"), "") << log.All();
}

} // namespace
