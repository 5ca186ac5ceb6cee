#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/nMatrix3.h"
#include "core/nSharedObject.h"
#include "core/nSharedPtr.h"
#include "core/nString.h"
#include "core/tVector2.h"
#include "resources/nRect.h"
#include "script/base/nScriptVM.h"
#include "ui/nUIPlacement.h"

class nMetaTag;
class nQuadBatch;
class nUIEventHandlers;
class nRenderer;
class nResourceFactories;

// The transformable base of a UI scene's sprites and windows: placement,
// size, draw order and the 2D parent chain.
class nUIItem : public nSharedObject
{
public:
    enum ItemType : int32_t
    {
        ItemBase = 0,
        ItemSprite = 2,
        ItemWindow = 3,
    };
    // Parent chains and subtrees deeper than this are refused: world
    // matrices, visibility and destructors walk them.
    static constexpr int kMaxDepth = 256;
    // Pictures and canvases never exceed this many pixels a side.
    static constexpr float kMaxSide = 8192.0f;

    nUIItem(const char* name, const tVector2<float>* position, const tVector2<float>* size);
    ~nUIItem() override;

    // Each side at least 1.0; non-finite sizes are refused (false).
    virtual bool SetSize(float width, float height);
    // The cursor handlers of sprites and windows; null for plain items.
    virtual nUIEventHandlers* GetEventHandlers() { return nullptr; }
    virtual nRect GetClientRect() const { return SizeRect(); }
    // {0, 0, width, height} in whole pixels.
    nRect SizeRect() const
    {
        return nRect(0, 0, int32_t(size.u < kMaxSide * 4 ? size.u : kMaxSide * 4),
                     int32_t(size.v < kMaxSide * 4 ? size.v : kMaxSide * 4));
    }
    // The area the cursor hits, in the item's own pixels.
    virtual nRect GetHitRect() const { return GetClientRect(); }
    // Integer bounding box of the item's corners through its world matrix.
    nRect GetScreenRect();
    virtual void Draw(nRenderer* renderer, const tVector2<float>& virtualSize, const nMatrix3& drawing,
                      nQuadBatch* batch) = 0;
    virtual void RenderSetup(nResourceFactories* factories) = 0;
    // The stored form: reads an "UIItem" (or "Item2d") tag, writes one.
    virtual bool FromMetaTag(const nMetaTag* tag);
    virtual nMetaTag* ToMetaTag() const;

    // Refuses (false, one line) a parent that is the item or one of its
    // descendants, or one that would make a chain deeper than kMaxDepth.
    bool SetParent(nUIItem* newParent);
    nUIItem* GetParent() const { return parent; }
    const std::vector<nUIItem*>& GetChildren() const { return children; }

    // Brings this item's and its ancestors' world matrices up to date; a
    // matrix is recomputed only when its inputs or its parent's changed.
    void UpdateWorldMatrix();
    // A top-level item whose matrices are up to date: the common case, which
    // needs no update.
    bool IsWorldCurrentAsRoot() const
    {
        // Bitwise: position, pivot and scale lie side by side as stored.
        static_assert(sizeof(nUIPlacementVector) == 2 * sizeof(float) && sizeof(nUIPlacementFloat) == sizeof(float));
        return worldComputed && !parent && !worldInputs.parent &&
               std::memcmp(worldInputs.values, &position, 2 * sizeof(float)) == 0 &&
               std::memcmp(worldInputs.values + 2, &pivot, 2 * sizeof(float)) == 0 &&
               std::memcmp(worldInputs.values + 4, &scale, 2 * sizeof(float)) == 0 &&
               std::memcmp(worldInputs.values + 6, &angle, sizeof(float)) == 0;
    }
    // Changes whenever the world matrix is recomputed from changed inputs.
    uint32_t GetWorldVersion() const { return worldVersion; }
    const nMatrix3& GetLocalMatrix() const { return localMatrix; }
    const nMatrix3& GetWorldMatrix() const { return worldMatrix; }
    const nMatrix3& GetInverseWorldMatrix() const { return inverseWorldMatrix; }
    // False when the world matrix cannot be inverted: the item has no area.
    bool HasInverse() const { return worldInvertible; }

    // The item's own visible flag and opacity (sprites have them).
    virtual bool IsVisibleSelf() const { return true; }
    virtual float GetOwnOpacity() const { return 1.0f; }
    // Visible itself and through every ancestor.
    bool IsShown() const;

    ItemType GetItemType() const { return itemType; }
    const nString& GetName() const { return name; }
    void SetName(const char* text) { name = text; }

    int32_t uid;
    // Writes to the placement are counted (nUIPlacementEpoch).
    nUIPlacementVector position{tVector2<float>(0.5f, 0.5f)};
    nUIPlacementVector pivot{tVector2<float>(0.0f, 0.0f)};
    nUIPlacementVector scale{tVector2<float>(1.0f, 1.0f)};
    float zOrder = 0.5f;
    nUIPlacementFloat angle{0.0f};

    const tVector2<float>& GetSize() const { return size; }
    // The last uid handed out; readers move it past the uids they load.
    static int32_t GetUidCounter();
    static void RaiseUidCounter(int32_t atLeast);

    // The VM whose scripts may hold references to this item: they become
    // deleted references when it dies.
    void SetScriptVM(nScriptVM* vm);

protected:
    // The cursor's hit test reads these for every item of a scene: they sit
    // together, near the public placement fields.
    ItemType itemType = ItemBase;
    tVector2<float> size{128.0f, 128.0f};

private:
    // Levels below this item, itself counted (1 for a leaf).
    int SubtreeHeight() const;

    nUIItem* parent = nullptr; // borrowed: a parent detaches its children when it dies
    bool worldComputed = false;
    bool worldInvertible = true;
    uint32_t worldVersion = 0;
    // What the world matrix was last computed from.
    struct WorldInputs
    {
        float values[7] = {};
        const nUIItem* parent = nullptr; // compared only, never followed
        uint32_t parentVersion = 0;
        bool operator==(const WorldInputs&) const = default;
    };
    WorldInputs worldInputs;
    nMatrix3 worldMatrix;
    nMatrix3 inverseWorldMatrix;
    nMatrix3 localMatrix;
    std::vector<nUIItem*> children; // borrowed, in link order
    nString name;
    nSharedPtr<nScriptVM> scriptVM;

protected:
    nMatrix3 screenMatrix;
};
