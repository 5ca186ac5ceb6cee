/*
 * Loads a UI scene from a tag tree and stores it back. Loading reads sprites and windows from a
 * Sprites list plus the scene's scripts, then raises the uid counter past every stored uid. Saving
 * writes scripts only when unfiltered, then every item, and parent links narrowed by an optional
 * filter.
 */
#include "ui/nUISceneFile.h"

#include <algorithm>

#include "core/Log.h"
#include "core/nMetaTag.h"
#include "script/base/nScriptUnit.h"
#include "ui/nUIScene.h"
#include "ui/nUISprite.h"
#include "ui/nUIWindow.h"

namespace {

// Each item is added to the scene before its tag is read, so add listeners see it unread;
// unmatched children are skipped silently, and an item whose tag fails stays in the scene.
void ReadItems(nUIScene* scene, const nMetaTag& sprites)
{
    for (const auto* node = sprites.GetChildren().GetHead(); node; node = node->next)
    {
        const nMetaTag& child = *node->value;
        nUIItem* item = nullptr;
        if (child.GetName() == "UISprite" || child.GetName() == "Sprite2d")
            item = new nUISprite(nullptr, nullptr, nullptr);
        else if (child.GetName() == "Window")
            item = new nUIWindow(nullptr, nullptr, nullptr);
        else
            continue;
        scene->AddItem(item);
        item->FromMetaTag(&child);
    }
}

} // namespace

// Fails only on a null scene or root, or a root not named UIScene or Scene2d. A stored uid of 41
// raises the counter to 42; INT32_MAX is skipped so the increment cannot overflow.
bool LoadUISceneFromNml(nUIScene* scene, const nMetaTag* root)
{
    if (scene == nullptr || root == nullptr)
        return false;
    if (root->GetName() != "UIScene" && root->GetName() != "Scene2d")
    {
        Bv::Log::Error() << "Could not parse UI scene, incorrect root tag (" << root->GetName() << ").\n";
        return false;
    }
    for (const auto* node = root->GetChildren().GetHead(); node; node = node->next)
    {
        const nMetaTag& child = *node->value;
        if (child.GetName() == "Sprites")
            ReadItems(scene, child);
        else if (child.GetName() == "ScriptedObject")
            scene->GetScriptedObject()->FromMetaTag(child);
        else if (child.GetName() == "ScriptUnit")
        {
            // Set up like the units of a scripted object, so its events run.
            nScriptUnit* unit =
                scene->GetScriptedObject()->AddScriptUnit(scene->GetScriptedObject()->CreateScriptUnit());
            // Setup runs only when the unit's tag was read.
            if (unit && unit->FromMetaTag(child))
                unit->Setup();
        }
        else
            Bv::Log::Warning() << "Unknown tag '" << child.GetName() << "' in <Scene2d>.\n";
    }
    // New items must not repeat a stored uid.
    for (const nSharedPtr<nUIItem>& item : scene->GetItems())
        if (item->uid < INT32_MAX)
            nUIItem::RaiseUidCounter(item->uid + 1);
    return true;
}

// Returns a new UIScene tag, or null for a null scene. With no items the root holds at most the
// scripts.
nMetaTag* SaveUISceneToNml(const nUIScene* scene, const std::vector<const nUIItem*>* filter)
{
    if (scene == nullptr)
        return nullptr;
    nMetaTag* root = new nMetaTag("UIScene");
    if (filter == nullptr)
        if (nMetaTag* scripts = scene->GetScriptedObject()->ToMetaTag())
            root->AddChild(scripts);
    if (scene->GetItems().empty())
        return root;
    nMetaTag* sprites = root->AddChild("Sprites");
    for (const nSharedPtr<nUIItem>& item : scene->GetItems())
        sprites->AddChild(item->ToMetaTag());
    nMetaTag* links = root->AddChild("Links");
    auto inFilter = [filter](const nUIItem* item) {
        return filter == nullptr || std::find(filter->begin(), filter->end(), item) != filter->end();
    };
    for (const nSharedPtr<nUIItem>& item : scene->GetItems())
    {
        const nUIItem* parent = item->GetParent();
        // A link needs a parent and both ends in the filter (null accepts all); each check scans
        // the filter.
        if (parent == nullptr || !inFilter(item.Get()) || !inFilter(parent))
            continue;
        nMetaTag* link = links->AddChild("Link");
        // Links name both ends by uid: Item is the child, Link the parent.
        link->AddChild("Item", int(item->uid));
        link->AddChild("Link", int(parent->uid));
    }
    return root;
}
