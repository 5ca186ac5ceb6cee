#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "core/Clock.h"
#include "core/nColor.h"
#include "core/nMatrix3.h"
#include "core/nSharedPtr.h"
#include "core/nWeakPtr.h"
#include "core/nString.h"
#include "core/tVector2.h"
#include "scene/ace/nACEUnit.h"
#include "scene/ace/nIACEFadeTarget.h"
#include "scene/nIUIScene.h"
#include "ui/nIUISceneEvent.h"
#include "ui/nUIHitIndex.h"
#include "ui/nUIItem.h"
#include "ui/nUISceneScriptedObject.h"
#include "ui/nUIWindowSkin.h"
#include "ui/nWidget.h"

class nScriptVM;
class nUICursor;

// The 2D interface scene: sprites and windows drawn over the frame in a
// virtual space of their own, with a clock, a timed command list and a
// full-screen fade.
class nUIScene : public nSharedObject, public nACEUnit, public nIUIScene, public nIACEFadeTarget
{
public:
    // Fades below this alpha draw nothing.
    static constexpr float kMinFadeAlpha = 0.01f;
    static constexpr uint32_t kFadeDrawFlags = 0x400;

    explicit nUIScene(nScriptVM* vm);
    ~nUIScene() override;

    void AddItem(nUIItem* item);
    void DeleteItem(nUIItem* item);
    void DeleteAllItems();
    void RenderSetup(nResourceFactories* factories) override;
    const std::vector<nSharedPtr<nUIItem>>& GetItems() const { return items; }
    int GetItemCount() const { return int(items.size()); }

    // nIUIScene
    void SetClock(Bv::Clock* clock) override;
    void Update() override;
    void Clear() override;
    void OnSetup() override { events->OnSetup(this); }
    void OnReset() override { events->OnReset(this); }
    void Render(nRenderer* renderer, nQuadBatch* batch) override;
    // Draws the fade on the renderer of the last Render.
    void DrawGlobalFade() override;
    void DrawGlobalFade(nRenderer* renderer);
    bool LoadFromTag(const nMetaTag* root) override;
    void ClearCommands() override { nACEUnit::Clear(); }
    int GetWindowCount() const override;
    nSharedObject* GetScriptObject() override { return this; }
    void SetName(const char* value) override { name = value ? value : ""; }
    const char* GetName() const override { return name.GetText() ? name.GetText() : ""; }
    void SetLayerOffset(float x, float y) override;

    bool Execute(nACECommand* command, float slice) override;

    // One cursor push: x and y of the cursor's current state arrive in
    // normalised output coordinates and leave in virtual ones. A push made
    // by a handler while this scene is handling one is refused (false).
    // Scene and cursor are held for the push, so both must be held by
    // reference already (made with new).
    bool SetCursorState(nUICursor* cursor);
    // The sprite or window a cursor at this virtual point hits, found
    // through the scene's hit index.
    nUIItem* FindItemAt(float x, float y) { return hitIndex.FindItemAt(items, itemsVersion, x, y); }
    const nUIHitIndex& GetHitIndex() const { return hitIndex; }
    bool ContainsItem(const nUIItem* item) const;

    void SetGlobalFadeAlpha(float alpha);
    float GetACEGlobalFade() const override { return fadeColor.a; }
    void SetACEGlobalFade(float fade) override { SetGlobalFadeAlpha(fade); }
    nColor fadeColor{0.0f, 0.0f, 0.0f, 0.0f};

    void SetVirtualSize(float width, float height) { virtualSize = tVector2<float>(width, height); }
    const tVector2<float>& GetVirtualSize() const { return virtualSize; }
    nMatrix3 globalMatrix;
    // Normalised output (0..1, y down) to virtual space and back; each
    // render recomputes them, or keeps the last ones when the output or
    // the virtual size is empty or the mapping cannot be inverted.
    const nMatrix3& GetScreenToUI() const { return screenToUI; }
    const nMatrix3& GetUIToScreen() const { return uiToScreen; }
    const nMatrix3& GetDrawingMatrix() const { return drawingMatrix; }

    // Meant for the frames of the scene's windows; windows take their own.
    void SetSkin(nUIWindowSkin* value) { skin = value; }
    nUIWindowSkin* GetSkin() const { return skin.Get(); }

    nUIItem* GetLockedItem() const { return lockedItem.Get(); }
    void SetLockedItem(nUIItem* item) { lockedItem = item; }

    // A widget made for this scene's scripts is held here until it is first
    // attached (to a parent or as a window's base) or the scene clears, so
    // a widget never attached is not lost.
    void HoldNewWidget(nWidget* widget);
    // The scene that holds a new widget lets go of it (the widget may die).
    static void ReleaseNewWidget(nWidget* widget);
    int GetHeldWidgetCount() const { return int(heldWidgets.size()); }
    Bv::Clock* GetClock() const { return clock.Get(); }
    nScriptVM* GetVM() const { return vm; }
    nUISceneScriptedObject* GetScriptedObject() const { return scriptedObject.get(); }

    nString name;

private:
    // Recomputes the three matrices for the output; false keeps them.
    bool ComputeMatrices(nRenderer* renderer);

    std::vector<nSharedPtr<nUIItem>> items; // drawing order after each render
    uint64_t itemsVersion = 0;              // changes with the members or order of items
    // How often each item is in the list: pushes ask for every event.
    std::unordered_map<const nUIItem*, int> memberCounts;
    nUIHitIndex hitIndex;
    // Weak: an item locked from another scene may die without leaving this one.
    nWeakPtr<nUIItem> lockedItem;
    std::vector<nSharedPtr<nWidget>> heldWidgets;
    nMatrix3 screenToUI;
    nMatrix3 uiToScreen;
    nMatrix3 drawingMatrix;
    nSharedPtr<Bv::Clock> clock;
    tVector2<float> virtualSize{1280.0f, 960.0f};
    nScriptVM* vm = nullptr; // borrowed: the VM outlives its scenes
    std::unique_ptr<nIUISceneEvent> events;
    nSharedPtr<nUIWindowSkin> skin;
    std::unique_ptr<nUISceneScriptedObject> scriptedObject;
    nRenderer* lastRenderer = nullptr; // borrowed for the fade that follows a render
    bool pushingCursor = false;
};
