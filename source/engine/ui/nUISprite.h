#pragma once

#include <cstdint>

#include "core/nSharedPtr.h"
#include "scene/ace/nACEUnit.h"
#include "scene/ace/nIACESpriteTarget.h"
#include "ui/nUIEventHandlers.h"
#include "ui/nUIItem.h"
#include "video/nRenderData.h"

// A textured quad of a UI scene, with opacity, flags, styles and a timed
// command list.
class nUISprite : public nUIItem, public nACEUnit, public nIACESpriteTarget
{
public:
    enum Flag : uint32_t
    {
        FlagActive = 0x1,
        FlagVisible = 0x2,
        FlagFlipU = 0x4,
        FlagFlipV = 0x8,
        FlagRepaint = 0x10,
        FlagUpload = 0x20,
    };
    enum Style : uint32_t
    {
        StyleBlendAdditive = 0x1,
        StyleNonSensitive = 0x2,
        StyleResolutionInvariant = 0x4,
        StyleTransformUV = 0x8,
        StyleNoDecoration = 0x10,
        StyleLocked = 0x20,
        StyleNoTitleBar = 0x40,
        StyleNoBlend = 0x80,
        StyleSnapToPixel = 0x100,
    };
    // Below this cumulative opacity a sprite is neither drawn nor hit.
    static constexpr float kMinOpacity = 0.003f;
    // Draw flags of a sprite quad drawn on its own.
    static constexpr uint32_t kDrawFlags = 0x600;

    nUISprite(const char* name, const tVector2<float>* position, const tVector2<float>* size);
    ~nUISprite() override;

    void Draw(nRenderer* renderer, const tVector2<float>& virtualSize, const nMatrix3& drawing,
              nQuadBatch* batch) override;
    void RenderSetup(nResourceFactories* factories) override;
    bool Execute(nACECommand* command, float slice) override;
    // "UISprite" (or "Sprite2d") holding the item part.
    bool FromMetaTag(const nMetaTag* tag) override;
    nMetaTag* ToMetaTag() const override;

    nUIEventHandlers* GetEventHandlers() override { return &handlers; }
    bool IsVisibleSelf() const override { return (flags & FlagVisible) != 0; }
    float GetOwnOpacity() const override { return opacity; }
    void SetVisible(bool visible) { flags = visible ? (flags | FlagVisible) : (flags & ~FlagVisible); }
    // The product of the opacities up the chain, 0 when the chain hides it.
    float GetCumulativeOpacity() const;

    nRenderTexture* GetTexture() const { return texture.Get(); }
    // The texture holder exists: a render set-up ran or a texture was set.
    bool IsSetUp() const { return setUp; }
    void SetTexture(nRenderTexture* value)
    {
        texture = value;
        setUp = true;
    }
    const nMatrix3& GetScreenMatrix() const { return screenMatrix; }

    // nIACESpriteTarget
    float GetACEOpacity() const override { return opacity; }
    void SetACEOpacity(float value) override { opacity = value; }
    tVector2<float> GetACEPosition() const override { return position; }
    void SetACEPosition(const tVector2<float>& value) override { position = value; }
    tVector2<float> GetACEScale() const override { return scale; }
    void SetACEScale(const tVector2<float>& value) override { scale = value; }
    float GetACEAngle() const override { return angle; }
    void SetACEAngle(float value) override { angle = value; }
    void SetACEVisible(bool visible) override { SetVisible(visible); }

    uint32_t flags = FlagVisible | FlagRepaint;
    uint32_t style = 0;
    nString texturePath;
    tVector2<float> uvOrigin{0.0f, 0.0f};
    nMatrix3 uvMatrix;
    float opacity = 1.0f;
    nUIEventHandlers handlers;

protected:
    // Draws the quad with the picture's own UV origin and texture.
    void DrawQuad(nRenderer* renderer, const nMatrix3& drawing, nQuadBatch* batch);

private:
    nSharedPtr<nRenderTexture> texture;
    bool setUp = false;
};
