/*
 * Every factory returns null and every draw, matrix and window call is a no-op, so callers must
 * cope with null resources. Only Open, Resize, GetClipping and GetViewport are defined out of
 * line, and they keep or report the output size.
 */
#pragma once
// A renderer that accepts every call and draws nothing, so sessions and
// tests run without a display.

#include "video/nRenderer.h"

class nNullRenderer : public nRenderer
{
public:
    nNullRenderer() = default;
    ~nNullRenderer() override = default;

    // Each New* call returns null, so code driving this renderer must check every resource before
    // it uses it.
    nRenderGeometry* NewGeometry(const char*) override { return nullptr; }
    nRenderMaterial* NewMaterial(const char*) override { return nullptr; }
    nRenderTexture* NewTexture(const char*) override { return nullptr; }
    nRenderShader* NewShader(const char*) override { return nullptr; }
    // Reports success so a frame's draw list goes ahead; EndDrawList, RenderList and ShowFrame
    // then do nothing.
    bool BeginDrawList() override { return true; }
    void EndDrawList() override {}
    const char* GetName() override { return "Null Renderer."; }
    const char* GetDescription() override { return "A null renderer that render nothing."; }
    const char* GetVersion() override { return "0.0"; }
    // Only width and height are kept; the unnamed arguments are unused.
    bool Open(uint32_t width, uint32_t height, uint32_t, bool, void*) override;
    void Free() override {}
    void Close() override {}
    bool Resize(uint32_t width, uint32_t height) override;
    void Reserved24(void*) override {}
    void Reserved25() override {}
    // No window exists, so the handle is 0 and NewOutputWindow yields null.
    uintptr_t GetOutputWindowHandle() override { return 0; }
    nRenderWindow* NewOutputWindow(void*) override { return nullptr; }
    void SetOutputWindow(nRenderWindow*) override {}
    void DeleteOutputWindow(nRenderWindow*) override {}
    void RenderList() override {}
    void ShowFrame() override {}
    void ClearFrame(float, float, float, float, float, uint32_t) override {}
    void GrabDisplayToPicture(nPicture&) override {}
    void GrabDisplayToTexture(nRenderTexture*) override {}
    void Reserved35(void*) override {}
    void DrawLines(uint32_t, const nVector*, const nColor*, int32_t, uint32_t, nRenderShader*) override {}
    void DrawTriangles(uint32_t, const nVector*, const uint16_t*, const nColor*, const tVector2<float>*, nRenderTexture*,
                       int32_t, uint32_t, nRenderShader*) override
    {
    }
    void DrawSprites(uint32_t, const nVector*, const nColor*, const float*, nRenderTexture*, float, int32_t, uint32_t,
                     nRenderShader*) override
    {
    }
    void Write(nRasterFont*, const char*, float*, float*, const nTextPlacement*, float, const nColor*, int32_t) override {}
    void SetViewMatrix(const nMatrix4&, const nMatrix4*) override {}
    void SetProjectionMatrix(const nMatrix4&) override {}
    void SetWorldMatrix(const nMatrix4&, const nMatrix4*) override {}
    void ClearClippingPlane() override {}
    void SetClippingPlane(const nVector&, const nVector&) override {}
    void SetClipping(const nRectF*) override {}
    // SetClipping stores nothing, so GetClipping returns the same fixed rectangle whatever was
    // set.
    void GetClipping(nRectF& out) override;
    void SetViewport(const nRectF&) override {}
    // SetViewport is ignored too: the rectangle is always derived from the size given to Open or
    // Resize.
    nRectF* GetViewport(nRectF* out) override;
};
