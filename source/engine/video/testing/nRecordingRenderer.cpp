/*
 * Turns each renderer call into one trace line passed to Record, drawing nothing, so a test can
 * compare the exact sequence of calls. Window, viewport and statistics calls also defer to
 * nNullRenderer. The New methods record the request and return resource objects that keep a
 * pointer back to the renderer: geometry, material, texture and shader. Those objects record their
 * own set-up calls and fail when the renderer's matching fail flag is set. Each also counts itself
 * in one counter shared by every renderer, so a test can check that everything made was deleted,
 * failed loads included.
 */
#include "video/testing/nRecordingRenderer.h"

#include <atomic>
#include <cstdio>

#include "resources/nGeometry.h"
#include "resources/nMaterial.h"
#include "video/nRenderResourceFactory.h"
#include "video/nShader.h"

namespace {

// Raised by every LiveCounter constructor and lowered by its destructor, for resources of all
// renderer instances together; GetLiveDataCount reads it.
std::atomic<int> g_liveData{0};

// Builds std::string from a possibly null pointer; a null becomes "(null)", since constructing a
// std::string from a null pointer is undefined.
std::string Text(const char* text)
{
    return text ? text : "(null)";
}

// Counts itself so tests can tell that failed loads delete what they made.
struct LiveCounter
{
    LiveCounter() { ++g_liveData; }
    ~LiveCounter() { --g_liveData; }
    LiveCounter(const LiveCounter&) = delete;
    LiveCounter& operator=(const LiveCounter&) = delete;
};

// Counted through its private LiveCounter base; copying is disabled by that base.
class RecordingGeometry : public nRenderGeometry, private LiveCounter
{
public:
    RecordingGeometry(nRecordingRenderer* renderer, const char* name) : nRenderGeometry(name), m_renderer(renderer) {}

    // Records the geometry's name before checking failGeometry, so a failed set-up still appears
    // in the trace; otherwise the base class copies the data.
    bool Setup(nRenderResourceFactory* factory, const nGeometry& geometry) override
    {
        m_renderer->Record("Geometry.Setup " + Text(geometry.name.GetText()));
        if (m_renderer->failGeometry)
            return false;
        return CopyFromGeometry(factory, geometry);
    }

private:
    nRecordingRenderer* m_renderer;
};

class RecordingMaterial : public nRenderMaterial, private LiveCounter
{
public:
    RecordingMaterial(nRecordingRenderer* renderer, const char* name) : nRenderMaterial(name), m_renderer(renderer) {}

    // Records first, then fails on failMaterials before touching this object, so a failed load
    // leaves it as it was.
    bool Load(nRenderResourceFactory* factory, const nMaterial& material) override
    {
        m_renderer->Record("Material.Load " + Text(material.name.GetText()));
        if (m_renderer->failMaterials)
            return false;
        // Assigns only the nBasicMaterial part of this object from the material's basic data; the
        // name is copied on its own just after.
        static_cast<nBasicMaterial&>(*this) = material.GetBasic();
        name = material.name;
        // Bounded by both stage counts, so neither this material's slots nor the source's stages
        // are overrun.
        for (uint32_t i = 0; i < kStageCount && i < nTextureStageCount; ++i)
        {
            const nTextureStage& stage = material.stages[i];
            nRenderTexture* texture = nullptr;
            // A texture is requested only when a factory is given, the stage has a channel and the
            // path is not empty; otherwise the slot is set to null, clearing any texture an
            // earlier load put there.
            if (factory && stage.channel != nTextureChannelNone && !stage.path.IsTextEmpty())
                texture = factory->LoadTexture(stage.path.GetText(), false, nullptr);
            SetTexture(i, texture);
        }
        return true;
    }

private:
    nRecordingRenderer* m_renderer;
};

class RecordingTexture : public nRenderTexture, private LiveCounter
{
public:
    RecordingTexture(nRecordingRenderer* renderer, const char* name) : nRenderTexture(name), m_renderer(renderer) {}

    // Accepts only paths ending with nativeExtension, and records only then. With ".tex", "a.tex"
    // has length 5, so the last 4 characters are compared and match. A path shorter than the
    // extension is rejected before any compare, and an empty extension rejects every path.
    bool LoadFromFile(const char* path) override
    {
        const std::string& extension = m_renderer->nativeExtension;
        const std::string text = Text(path);
        if (extension.empty() || text.size() < extension.size() ||
            text.compare(text.size() - extension.size(), extension.size(), extension) != 0)
            return false;
        m_renderer->Record("Texture.LoadFromFile " + text);
        // A natively read file has no picture, so it takes the path as its name and reports a 1 x
        // 1 size.
        name = path;
        m_width = 1;
        m_height = 1;
        return true;
    }
    void SetShadowCompare() override { m_renderer->Record("Texture.SetShadowCompare"); }
    // Records the request before failTextures is checked, so failed uploads still show. On success
    // it keeps the size, format and multisample level, and sets renderTarget from the
    // UploadRenderTarget bit of flags.
    bool Upload(const void*, uint32_t width, uint32_t height, int32_t textureFormat, int32_t level, uint32_t flags) override
    {
        m_renderer->Record("Texture.Upload " + Text(name.GetText()) + " " + std::to_string(width) + "x" +
                           std::to_string(height) + " format=" + std::to_string(textureFormat) +
                           " flags=" + std::to_string(flags));
        if (m_renderer->failTextures)
            return false;
        m_width = width;
        m_height = height;
        format = textureFormat;
        multisample = level;
        renderTarget = (flags & UploadRenderTarget) != 0;
        return true;
    }
    // Only drops the size to 0 x 0; nothing is recorded.
    void Free() override { m_width = m_height = 0; }
    uint32_t GetWidth() const override { return m_width; }
    uint32_t GetHeight() const override { return m_height; }
    // Recorded only; the stored size and the rest of the texture stay as they were.
    void UpdateRect(const void*, uint32_t width, uint32_t height, uint32_t x, uint32_t y, int32_t) override
    {
        m_renderer->Record("Texture.UpdateRect " + Text(name.GetText()) + " " + std::to_string(width) + "x" +
                           std::to_string(height) + " at " + std::to_string(x) + "," + std::to_string(y));
    }
    // Unlike UpdateRect, the new size is kept, so GetWidth and GetHeight report it afterwards.
    void Resize(uint32_t width, uint32_t height) override
    {
        m_renderer->Record("Texture.Resize " + Text(name.GetText()) + " " + std::to_string(width) + "x" +
                           std::to_string(height));
        m_width = width;
        m_height = height;
    }
    void SetAnisotropy(uint32_t value) override
    {
        m_renderer->Record("Texture.SetAnisotropy " + std::to_string(value));
        anisotropy = value;
    }
    void SetFiltering(uint32_t value) override
    {
        m_renderer->Record("Texture.SetFiltering " + std::to_string(value));
        filtering = value;
    }
    void SetWrapping(uint32_t u, uint32_t v) override
    {
        m_renderer->Record("Texture.SetWrapping " + std::to_string(u) + " " + std::to_string(v));
        wrapU = u;
        wrapV = v;
    }

    uint32_t anisotropy = 0;
    uint32_t filtering = 0;
    uint32_t wrapU = 0;
    uint32_t wrapV = 0;

private:
    nRecordingRenderer* m_renderer;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
};

class RecordingShader : public nRenderShader, private LiveCounter
{
public:
    RecordingShader(nRecordingRenderer* renderer, const char* name) : nRenderShader(name), m_renderer(renderer) {}

    // Records the program's name even when failShaders makes set-up fail; only a successful set-up
    // takes the name.
    bool Setup(nRenderResourceFactory*, const nShader& program) override
    {
        m_renderer->Record("Shader.Setup " + Text(program.GetName().GetText()));
        if (m_renderer->failShaders)
            return false;
        name = program.GetName();
        return true;
    }

private:
    nRecordingRenderer* m_renderer;
};

// "%g" keeps trace lines short and stable: 1.0f prints as "1" and 0.5f as "0.5". Beyond six
// significant digits values are rounded, so 0.123456789 prints as "0.123457".
std::string Number(float value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%g", double(value));
    return buffer;
}

} // namespace

// Counts the resources of every renderer instance together; zero means each one made has been
// deleted.
int nRecordingRenderer::GetLiveDataCount()
{
    return g_liveData.load();
}

// The request is recorded before the object is made, with a null name written as "(null)".
nRenderGeometry* nRecordingRenderer::NewGeometry(const char* name)
{
    Record("NewGeometry " + Text(name));
    return new RecordingGeometry(this, name);
}

nRenderMaterial* nRecordingRenderer::NewMaterial(const char* name)
{
    Record("NewMaterial " + Text(name));
    return new RecordingMaterial(this, name);
}

nRenderTexture* nRecordingRenderer::NewTexture(const char* name)
{
    Record("NewTexture " + Text(name));
    return new RecordingTexture(this, name);
}

nRenderShader* nRecordingRenderer::NewShader(const char* name)
{
    Record("NewShader " + Text(name));
    return new RecordingShader(this, name);
}

bool nRecordingRenderer::BeginDrawList()
{
    Record("BeginDrawList");
    return true;
}

void nRecordingRenderer::EndDrawList()
{
    Record("EndDrawList");
}

// Records size, colour depth and the two options, each option only when set, then returns whatever
// nNullRenderer::Open returns.
bool nRecordingRenderer::Open(uint32_t width, uint32_t height, uint32_t bitsPerPixel, bool fullscreen, void* nativeWindow)
{
    Record("Open " + std::to_string(width) + "x" + std::to_string(height) + " bpp=" + std::to_string(bitsPerPixel) +
           (fullscreen ? " fullscreen" : "") + (nativeWindow ? " window" : ""));
    return nNullRenderer::Open(width, height, bitsPerPixel, fullscreen, nativeWindow);
}

void nRecordingRenderer::Free()
{
    Record("Free");
}

void nRecordingRenderer::Close()
{
    Record("Close");
}

// Records which kind of set-up was asked for and always reports success.
bool nRecordingRenderer::Setup(bool full)
{
    Record(std::string("Setup ") + (full ? "full" : "partial"));
    return true;
}

bool nRecordingRenderer::Resize(uint32_t width, uint32_t height)
{
    Record("Resize " + std::to_string(width) + "x" + std::to_string(height));
    return nNullRenderer::Resize(width, height);
}

void nRecordingRenderer::SetOutputWindow(nRenderWindow* window)
{
    Record(window ? "SetOutputWindow" : "SetOutputWindow default");
}

// Draws nothing; the trace shows only how many entries the queue held at this point.
void nRecordingRenderer::RenderList()
{
    Record("RenderList queue=" + std::to_string(GetQueue().GetCount()));
}

void nRecordingRenderer::ShowFrame()
{
    Record("ShowFrame");
}

// The depth value is not part of the line, so two clears that differ only in depth trace alike.
void nRecordingRenderer::ClearFrame(float red, float green, float blue, float alpha, float, uint32_t flags)
{
    Record("ClearFrame " + Number(red) + " " + Number(green) + " " + Number(blue) + " " + Number(alpha) +
           " flags=" + std::to_string(flags));
}

void nRecordingRenderer::DrawLines(uint32_t lineCount, const nVector*, const nColor*, int32_t blendMode, uint32_t flags,
                                   nRenderShader*)
{
    Record("DrawLines " + std::to_string(lineCount) + " blend=" + std::to_string(blendMode) + " flags=" + std::to_string(flags));
}

void nRecordingRenderer::DrawTriangles(uint32_t triangleCount, const nVector*, const uint16_t*, const nColor*,
                                       const tVector2<float>*, nRenderTexture* texture, int32_t blendMode, uint32_t flags,
                                       nRenderShader*)
{
    Record("DrawTriangles " + std::to_string(triangleCount) + " texture=" + (texture ? Text(texture->name.GetText()) : "none") +
           " blend=" + std::to_string(blendMode) + " flags=" + std::to_string(flags));
}

void nRecordingRenderer::DrawSprites(uint32_t pointCount, const nVector*, const nColor*, const float*, nRenderTexture* texture,
                                     float scale, int32_t blendMode, uint32_t flags, nRenderShader*)
{
    Record("DrawSprites " + std::to_string(pointCount) + " texture=" + (texture ? Text(texture->name.GetText()) : "none") +
           " scale=" + Number(scale) + " blend=" + std::to_string(blendMode) + " flags=" + std::to_string(flags));
}

// The colour appears only when one is given; scale and alignment are always written.
void nRecordingRenderer::Write(nRasterFont*, const char* text, float* x, float* y, const nTextPlacement*, float scale,
                               const nColor* color, int32_t alignment)
{
    std::string line = "Write " + Text(text);
    if (color)
        line += " color=" + Number(color->r) + "," + Number(color->g) + "," + Number(color->b) + "," + Number(color->a);
    line += " scale=" + Number(scale) + " align=" + std::to_string(alignment);
    Record(line);
    // Moves the pen one line down per line feed so callers see it advance.
    if (text && y)
    {
        for (const char* p = text; *p; ++p)
        {
            if (*p == '\n')
                *y += 1.0f;
        }
    }
    (void)x;
}

void nRecordingRenderer::SetViewMatrix(const nMatrix4&, const nMatrix4* inverse)
{
    Record(std::string("SetViewMatrix") + (inverse ? " with inverse" : ""));
}

void nRecordingRenderer::SetProjectionMatrix(const nMatrix4&)
{
    Record("SetProjectionMatrix");
}

void nRecordingRenderer::SetWorldMatrix(const nMatrix4&, const nMatrix4* inverse)
{
    Record(std::string("SetWorldMatrix") + (inverse ? " with inverse" : ""));
}

// A null rectangle, or one whose sx is -1, is traced as clipping off; only sx is tested, so {-1,
// 0, 5, 5} also counts as off.
void nRecordingRenderer::SetClipping(const nRectF* rectangle)
{
    if (!rectangle || rectangle->sx == -1.0f)
        Record("SetClipping off");
    else
        Record("SetClipping " + Number(rectangle->sx) + " " + Number(rectangle->sy) + " " + Number(rectangle->ex) + " " +
               Number(rectangle->ey));
}

void nRecordingRenderer::SetViewport(const nRectF& rectangle)
{
    Record("SetViewport " + Number(rectangle.sx) + " " + Number(rectangle.sy) + " " + Number(rectangle.ex) + " " +
           Number(rectangle.ey));
}

void nRecordingRenderer::ResetStatistics()
{
    Record("ResetStatistics");
    // Records, then lets nNullRenderer reset its statistics, so the trace line comes before the
    // base class's work.
    nNullRenderer::ResetStatistics();
}

void nRecordingRenderer::ApplyView()
{
    Record("ApplyView");
    nNullRenderer::ApplyView();
}
