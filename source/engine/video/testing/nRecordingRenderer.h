#pragma once
// A renderer for tests: it draws nothing but writes down every call it
// receives, in order, and hands out render data that fill themselves from
// the CPU resources without a device (textures keep their size, materials
// ask the factory for their stage textures, as a real renderer does).

#include <string>
#include <vector>

#include "video/nNullRenderer.h"
#include "video/nRenderData.h"

class nRecordingRenderer : public nNullRenderer
{
public:
    nRecordingRenderer() = default;
    ~nRecordingRenderer() override = default;

    nRenderGeometry* NewGeometry(const char* name) override;
    nRenderMaterial* NewMaterial(const char* name) override;
    nRenderTexture* NewTexture(const char* name) override;
    nRenderShader* NewShader(const char* name) override;
    bool BeginDrawList() override;
    void EndDrawList() override;
    const char* GetName() override { return "Recording Renderer."; }
    const char* GetDescription() override { return "A renderer that records every call it receives."; }
    bool Open(uint32_t width, uint32_t height, uint32_t bitsPerPixel, bool fullscreen, void* nativeWindow) override;
    void Free() override;
    void Close() override;
    bool Setup(bool full) override;
    bool Resize(uint32_t width, uint32_t height) override;
    void SetOutputWindow(nRenderWindow* window) override;
    void RenderList() override;
    void ShowFrame() override;
    void ClearFrame(float red, float green, float blue, float alpha, float depth, uint32_t flags) override;
    void DrawLines(uint32_t lineCount, const nVector*, const nColor*, int32_t blendMode, uint32_t flags, nRenderShader*) override;
    void DrawTriangles(uint32_t triangleCount, const nVector*, const uint16_t*, const nColor*, const tVector2<float>*,
                       nRenderTexture* texture, int32_t blendMode, uint32_t flags, nRenderShader*) override;
    void DrawSprites(uint32_t pointCount, const nVector*, const nColor*, const float*, nRenderTexture* texture, float scale,
                     int32_t blendMode, uint32_t flags, nRenderShader*) override;
    void Write(nRasterFont* font, const char* text, float* x, float* y, const nTextPlacement* placement, float scale,
               const nColor* color, int32_t alignment) override;
    void SetViewMatrix(const nMatrix4&, const nMatrix4*) override;
    void SetProjectionMatrix(const nMatrix4&) override;
    void SetWorldMatrix(const nMatrix4&, const nMatrix4*) override;
    void SetClipping(const nRectF* rectangle) override;
    void SetViewport(const nRectF& rectangle) override;
    void ResetStatistics() override;
    void ApplyView() override;

    // Every call so far, one line each ("BeginDrawList", "Open 640x480"...).
    const std::vector<std::string>& GetCalls() const { return m_calls; }
    void ClearCalls() { m_calls.clear(); }
    // Appends a line of the caller's own (render data report through it).
    void Record(const std::string& line) { m_calls.push_back(line); }

    // Render data made by any recording renderer and not yet destroyed.
    static int GetLiveDataCount();

    // Files whose name ends with this are read "natively" by the textures
    // (no picture is decoded); empty: none.
    std::string nativeExtension;
    // When set, every fill of that kind fails.
    bool failGeometry = false;
    bool failMaterials = false;
    bool failTextures = false;
    bool failShaders = false;

private:
    std::vector<std::string> m_calls;
};
