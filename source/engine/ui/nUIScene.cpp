#include "ui/nUIScene.h"

#include <algorithm>
#include <cmath>

#include "core/Log.h"
#include "core/nMatrix4.h"
#include "core/nVector.h"
#include "scene/ace/nUIACEManager.h"
#include "script/base/nScriptVM.h"
#include "ui/nUICursorDispatch.h"
#include "ui/nUIListener.h"
#include "ui/nUISceneScriptEvent.h"
#include "ui/nUISceneFile.h"
#include "ui/nUISprite.h"
#include "video/nRenderer.h"

nUIScene::nUIScene(nScriptVM* scriptVM)
    : clock(new Bv::Clock())
    , vm(scriptVM)
    , events(scriptVM ? new nUISceneScriptEvent() : new nIUISceneEvent())
    , scriptedObject(new nUISceneScriptedObject(scriptVM, this))
{
}

nUIScene::~nUIScene()
{
    // Scripts holding the scene without a count hear of its death from
    // nSharedObject.
    Clear();
}

void nUIScene::AddItem(nUIItem* item)
{
    if (!item)
        return;
    // Held across the messages: a listener must not see it vanish.
    nSharedPtr<nUIItem> held(item);
    GetUIBroadcaster().Send(UIMessageAddingItem, this, item);
    item->SetScriptVM(vm);
    items.emplace_back(item);
    ++memberCounts[item];
    ++itemsVersion;
    GetUIBroadcaster().Send(UIMessageItemAdded, this, item);
}

void nUIScene::DeleteItem(nUIItem* item)
{
    if (lockedItem.Get() == item)
        lockedItem = nullptr;
    // Held until the list is consistent again: the item's destructor may
    // reach other items through its links.
    nSharedPtr<nUIItem> held(item);
    auto found =
        std::find_if(items.begin(), items.end(), [item](const nSharedPtr<nUIItem>& i) { return i.Get() == item; });
    if (found != items.end())
    {
        items.erase(found);
        if (--memberCounts[item] <= 0)
            memberCounts.erase(item);
        ++itemsVersion;
    }
}

void nUIScene::HoldNewWidget(nWidget* widget)
{
    if (!widget)
        return;
    heldWidgets.emplace_back(widget);
    widget->holder = static_cast<nSharedObject*>(this);
}

void nUIScene::ReleaseNewWidget(nWidget* widget)
{
    if (!widget)
        return;
    nUIScene* scene = dynamic_cast<nUIScene*>(widget->holder.Get());
    widget->holder = nullptr;
    if (!scene)
        return;
    // Moved out first: the widget's destructor may run as its hold goes.
    nSharedPtr<nWidget> gone;
    for (nSharedPtr<nWidget>& held : scene->heldWidgets)
        if (held.Get() == widget)
        {
            gone = held;
            held = nullptr;
        }
    std::erase_if(scene->heldWidgets, [](const nSharedPtr<nWidget>& held) { return !held.IsValid(); });
}

bool nUIScene::ContainsItem(const nUIItem* item) const
{
    return item && memberCounts.count(item) > 0;
}

bool nUIScene::SetCursorState(nUICursor* cursor)
{
    if (!cursor)
        return false;
    if (pushingCursor)
    {
        Bv::Log::Warning() << "Cursor state refused: the UI scene is still handling the previous one.\n";
        return false;
    }
    // Held for the push: a handler may release the scene's last reference.
    nSharedPtr<nUIScene> held(this);
    // Scripts that pushed the cursor may keep it: it must not outlive them unseen.
    cursor->SetScriptVM(vm);
    pushingCursor = true;
    nUICursorDispatch(*this, *cursor).Run();
    pushingCursor = false;
    return true;
}

void nUIScene::DeleteAllItems()
{
    lockedItem = nullptr;
    std::vector<nSharedPtr<nUIItem>> gone;
    gone.swap(items);
    memberCounts.clear();
    ++itemsVersion;
}

void nUIScene::RenderSetup(nResourceFactories* factories)
{
    for (const nSharedPtr<nUIItem>& item : items)
        item->RenderSetup(factories);
}

void nUIScene::SetClock(Bv::Clock* value)
{
    clock = value ? value : new Bv::Clock();
}

void nUIScene::Update()
{
    // Held: an OnUpdate may release the scene's last reference.
    nSharedPtr<nUIScene> held(this);
    if (clock->GetRefCount() == 1)
        clock->Update();
    const float dt = clock->GetDeltaSeconds();
    nACEUnit::Update(dt);
    // A copy: commands never change the list, but an item kept alive by
    // the copy cannot vanish under its own update.
    const std::vector<nSharedPtr<nUIItem>> current = items;
    for (const nSharedPtr<nUIItem>& item : current)
        if (item->GetItemType() == nUIItem::ItemSprite || item->GetItemType() == nUIItem::ItemWindow)
            static_cast<nUISprite*>(item.Get())->nACEUnit::Update(dt);
    events->OnUpdate(this);
}

void nUIScene::Clear()
{
    events->OnDelete(this);
    skin = nullptr;
    fadeColor = nColor(0.0f, 0.0f, 0.0f, 0.0f);
    DeleteAllItems();
    std::vector<nSharedPtr<nWidget>> widgets;
    widgets.swap(heldWidgets);
    for (const nSharedPtr<nWidget>& widget : widgets)
        widget->holder = nullptr;
}

bool nUIScene::ComputeMatrices(nRenderer* renderer)
{
    uint32_t ow = 0, oh = 0;
    renderer->GetOutputSize(ow, oh);
    const float W = virtualSize.u, H = virtualSize.v;
    if (ow == 0 || oh == 0 || !(W > 0.0f) || !(H > 0.0f) || !std::isfinite(W) || !std::isfinite(H))
        return false;
    const float k = (float(oh) / float(ow)) * (W / H) * renderer->GetAspectRatio();
    if (!std::isfinite(k) || !(k > 0.0f))
        return false;

    const nMatrix3 E(2.0f * k / W, 0.0f, 0.0f, 0.0f, -2.0f / H, 0.0f, -k, 1.0f, 2.0f);
    nMatrix3 D;
    nMatrix3::Multiply(D, globalMatrix, E);
    // Screen mapping follows the drawing exactly: (0.5 + X/2, 0.5 - Y/2) of
    // the clip-space point, so offsets and rotations move picture and hit
    // areas together.
    nMatrix3 affine = D;
    affine(2, 0) = 0.0f;
    affine(2, 1) = 0.0f;
    affine(2, 2) = 1.0f;
    const nMatrix3 toScreen(0.5f, 0.0f, 0.0f, 0.0f, -0.5f, 0.0f, 0.5f, 0.5f, 1.0f);
    nMatrix3 forward;
    nMatrix3::Multiply(forward, toScreen, affine);
    nMatrix3 inverse;
    if (!nMatrix3::Inverse(forward, inverse))
        return false;
    uiToScreen = forward;
    screenToUI = inverse;
    drawingMatrix = D;
    return true;
}

void nUIScene::Render(nRenderer* renderer, nQuadBatch* batch)
{
    lastRenderer = renderer;
    if (renderer == nullptr)
        return;
    // A stable sort leaves a sorted list as it is: only a new order
    // changes the list's version.
    auto nearerLast = [](const nSharedPtr<nUIItem>& a, const nSharedPtr<nUIItem>& b) { return a->zOrder > b->zOrder; };
    if (!std::is_sorted(items.begin(), items.end(), nearerLast))
    {
        std::stable_sort(items.begin(), items.end(), nearerLast);
        ++itemsVersion;
    }
    ComputeMatrices(renderer);
    const nMatrix4 identity;
    renderer->SetViewMatrix(identity, nullptr);
    renderer->SetProjectionMatrix(identity);
    renderer->SetWorldMatrix(identity, nullptr);
    const std::vector<nSharedPtr<nUIItem>> current = items;
    for (const nSharedPtr<nUIItem>& item : current)
        if (item->GetItemType() == nUIItem::ItemSprite || item->GetItemType() == nUIItem::ItemWindow)
            item->Draw(renderer, virtualSize, drawingMatrix, batch);
}

void nUIScene::DrawGlobalFade()
{
    DrawGlobalFade(lastRenderer);
}

void nUIScene::DrawGlobalFade(nRenderer* renderer)
{
    if (renderer == nullptr || !(fadeColor.a >= kMinFadeAlpha))
        return;
    renderer->SetProjectionMatrix(nMatrix4());
    const nVector positions[4] = {nVector(-1, -1, 1, 1), nVector(1, -1, 1, 1), nVector(1, 1, 1, 1),
                                  nVector(-1, 1, 1, 1)};
    const nColor colors[4] = {fadeColor, fadeColor, fadeColor, fadeColor};
    static const uint16_t kIndices[6] = {2, 1, 0, 3, 2, 0};
    renderer->DrawTriangles(2, positions, kIndices, colors, nullptr, nullptr, 1, kFadeDrawFlags, nullptr);
}

bool nUIScene::Execute(nACECommand* command, float slice)
{
    if (command && nUIACEManager::ExecuteOnScene(*this, *command, slice))
        return true;
    return nACEUnit::Execute(command, slice);
}

void nUIScene::SetGlobalFadeAlpha(float alpha)
{
    fadeColor.a = std::isnan(alpha) ? 0.0f : std::clamp(alpha, 0.0f, 1.0f);
}

// The offset is given in virtual pixels, so each scene divides by its own
// virtual size.
void nUIScene::SetLayerOffset(float x, float y)
{
    globalMatrix = nMatrix3();
    globalMatrix(0, 2) = x / virtualSize.u;
    globalMatrix(1, 2) = y / virtualSize.v;
}

bool nUIScene::LoadFromTag(const nMetaTag* root)
{
    return LoadUISceneFromNml(this, root);
}

int nUIScene::GetWindowCount() const
{
    return int(std::count_if(items.begin(), items.end(), [](const nSharedPtr<nUIItem>& item) {
        return item->GetItemType() == nUIItem::ItemWindow;
    }));
}
