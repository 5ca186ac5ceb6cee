/*
 * Tests saving a UI scene to an nMetaTag tree and loading it back. Parse turns NML text into a tag
 * owned through TagPtr, Text writes a tag out as text, and Load parses text and passes the root to
 * LoadUISceneFromNml on a fresh scene. The tests round-trip a sprite and a window, read older tag
 * names and defaults, and check how values of the wrong kind are kept and logged. They also cover
 * wrong roots, parent links, uid numbering after a load and loading through the nIUIScene
 * interface.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../support/CapturedLog.h"
#include "core/nMetaTag.h"
#include "ui/nUIScene.h"
#include "ui/nUISceneFile.h"
#include "ui/nUISprite.h"
#include "ui/nUIWindow.h"

namespace {

// Tags are freed through nMetaTag::Delete rather than plain delete, so TagPtr calls it.
struct TagDeleter
{
    void operator()(nMetaTag* t) const { nMetaTag::Delete(t); }
};
using TagPtr = std::unique_ptr<nMetaTag, TagDeleter>;

// A failed parse is recorded as a test failure, but the tag is still returned.
TagPtr Parse(const std::string& text)
{
    TagPtr tag(new nMetaTag());
    const char* cursor = text.c_str();
    EXPECT_TRUE(nMetaTag::Parse(*tag, cursor, text.c_str() + text.size())) << text;
    return tag;
}

std::string Text(const nMetaTag* tag)
{
    std::string text;
    EXPECT_TRUE(nMetaTag::Write(text, *tag, 1, 0));
    return text;
}

// A load failure fails the test, yet the scene is returned so later checks still run.
nSharedPtr<nUIScene> Load(const std::string& text)
{
    nSharedPtr<nUIScene> scene(new nUIScene(nullptr));
    TagPtr root = Parse(text);
    EXPECT_TRUE(LoadUISceneFromNml(scene, root.get())) << text;
    return scene;
}

// Assumes the item at index is a sprite and that the index is in range; nothing checks either.
nUISprite* SpriteAt(const nUIScene& scene, int index)
{
    return static_cast<nUISprite*>(scene.GetItems()[size_t(index)].Get());
}

TEST(UISceneFile, WrittenScenesReadBackAndWriteTheSame)
{
    nSharedPtr<nUIScene> scene(new nUIScene(nullptr));
    const tVector2<float> at(100, 50), extent(64, 32);
    nUISprite* sprite = new nUISprite("logo", &at, &extent);
    sprite->pivot = {32, 16};
    sprite->scale = {2, 0.5f};
    sprite->zOrder = 0.25f;
    sprite->angle = 1.5f;
    sprite->opacity = 0.75f;
    sprite->texturePath = "@demo/logo.tga";
    sprite->style = nUISprite::StyleBlendAdditive | nUISprite::StyleNonSensitive | nUISprite::StyleLocked;
    sprite->flags = nUISprite::FlagVisible | nUISprite::FlagFlipU;
    scene->AddItem(sprite);
    const tVector2<float> windowSize(300, 180);
    nUIWindow* window = new nUIWindow("panel", nullptr, &windowSize);
    scene->AddItem(window);

    // A null filter saves every item; the caller owns the returned tag.
    TagPtr first(SaveUISceneToNml(scene, nullptr));
    const std::string written = Text(first.get());
    nSharedPtr<nUIScene> loaded = Load(written);
    ASSERT_EQ(loaded->GetItemCount(), 2);
    TagPtr second(SaveUISceneToNml(loaded, nullptr));
    // Writing the loaded scene must reproduce the first text exactly, so the save is stable across
    // a read.
    EXPECT_EQ(Text(second.get()), written);

    const nUISprite* read = SpriteAt(*loaded, 0);
    EXPECT_EQ(read->GetName(), "logo");
    EXPECT_EQ(read->uid, sprite->uid);
    EXPECT_EQ(read->position.u, 100.0f);
    EXPECT_EQ(read->GetSize().v, 32.0f);
    EXPECT_EQ(read->angle, 1.5f);
    EXPECT_EQ(read->texturePath, "@demo/logo.tga");
    EXPECT_EQ(read->style, sprite->style);
    // Only the low four flag bits are compared.
    EXPECT_EQ(read->flags & 0xF, sprite->flags & 0xF);
    EXPECT_EQ(loaded->GetItems()[1]->GetItemType(), nUIItem::ItemWindow);
    EXPECT_EQ(loaded->GetItems()[1]->GetSize().u, 300.0f);
}

TEST(UISceneFile, OlderNamesAndDefaults)
{
    CapturedLog log;
    // Scene2d, Sprite2d, Item2d and a Window wrapping a Sprite2d are read as older names. A zero
    // Size becomes 1 x 1, and a window given no size gets a width of 320.
    nSharedPtr<nUIScene> scene = Load(
        "<Scene2d=<Sprites=<Sprite2d=<Item2d=<Uid=7><Name=\"old\"><Size=<X=0.0><Y=0.0>>><Flag=<FlipV>>"
        "<Style=<NoBlend><Additive>>>"
        "<Window=<Sprite2d=<Item2d=<Name=\"w\">>>><Unknown=1>>>");
    ASSERT_EQ(scene->GetItemCount(), 2);
    const nUISprite* sprite = SpriteAt(*scene, 0);
    EXPECT_EQ(sprite->GetName(), "old");
    EXPECT_EQ(sprite->uid, 7);
    EXPECT_EQ(sprite->GetSize().u, 1.0f);
    EXPECT_EQ(sprite->GetSize().v, 1.0f);
    EXPECT_TRUE(sprite->IsVisibleSelf()); // flags are added to the initial ones
    EXPECT_TRUE(sprite->flags & nUISprite::FlagFlipV);
    EXPECT_EQ(sprite->style, uint32_t(nUISprite::StyleBlendAdditive)); // NoBlend is never stored
    EXPECT_EQ(scene->GetItems()[1]->GetName(), "w");
    EXPECT_EQ(scene->GetItems()[1]->GetSize().u, 320.0f);
    // An unknown tag inside Sprites is not reported under either parent name.
    EXPECT_EQ(log.CountLines("[*] Unknown tag 'Unknown' in <Sprite2d>.\n") +
                  log.CountLines("[*] Unknown tag 'Unknown' in <Scene2d>.\n"),
              0); // skipped silently inside Sprites
}

TEST(UISceneFile, ValuesAreReadByTheirKind)
{
    CapturedLog log;
    struct Case
    {
        const char* item;
        float zOrder;
        tVector2<float> position;
        const char* line;
    };
    // Integer and float ZOrder values both read. A string keeps the default 0.5 and logs a
    // warning. Position needs exactly two child values whatever their names, else it keeps the
    // default 0.5, 0.5 and logs.
    const Case cases[] = {
        {"<ZOrder=1>", 1.0f, {0.5f, 0.5f}, nullptr},
        {"<ZOrder=0.25>", 0.25f, {0.5f, 0.5f}, nullptr},
        {"<ZOrder=\"near\">", 0.5f, {0.5f, 0.5f}, "[*] Tag 'ZOrder' in <Item2d> is not a number; kept"},
        {"<Position=<X=3.0>>", 0.5f, {0.5f, 0.5f}, "[*] Tag 'Position' in <Item2d> needs two values; kept.\n"},
        {"<Position=<A=3><B=4.5>>", 0.5f, {3.0f, 4.5f}, nullptr},
        {"<Position>", 0.5f, {0.5f, 0.5f}, "[*] Tag 'Position' in <Item2d> needs two values; kept.\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.item);
        log.lines.clear();
        nSharedPtr<nUIScene> scene = Load(std::string("<UIScene=<Sprites=<UISprite=<UIItem=") + c.item + ">>>>");
        ASSERT_EQ(scene->GetItemCount(), 1);
        EXPECT_EQ(scene->GetItems()[0]->zOrder, c.zOrder);
        EXPECT_EQ(scene->GetItems()[0]->position.u, c.position.u);
        EXPECT_EQ(scene->GetItems()[0]->position.v, c.position.v);
        // For cases with no expected line, no "[*]" warning may appear at all.
        EXPECT_EQ(log.Has(c.line ? c.line : "[*]"), c.line != nullptr);
    }
}

TEST(UISceneFile, RootsLinksAndUids)
{
    CapturedLog log;
    nSharedPtr<nUIScene> scene(new nUIScene(nullptr));
    // A root named Scene is rejected, with an error that names it.
    TagPtr wrong = Parse("<Scene=<Sprites>>");
    EXPECT_FALSE(LoadUISceneFromNml(scene, wrong.get()));
    EXPECT_TRUE(log.HasLine("[!] Could not parse UI scene, incorrect root tag (Scene).\n"));

    // A parented item writes a link; reading it back warns and loads flat.
    nUISprite* parent = new nUISprite("parent", nullptr, nullptr);
    nUISprite* child = new nUISprite("child", nullptr, nullptr);
    child->SetParent(parent);
    scene->AddItem(parent);
    scene->AddItem(child);
    TagPtr saved(SaveUISceneToNml(scene, nullptr));
    const std::string text = Text(saved.get());
    EXPECT_NE(text.find("Link"), std::string::npos);
    const std::vector<const nUIItem*> onlyChild{child};
    // With only the child saved, its parent is absent, so the Links tag has no entries.
    TagPtr filtered(SaveUISceneToNml(scene, &onlyChild));
    EXPECT_EQ(filtered->GetTag("Links;")->HasChildren(), false);

    nSharedPtr<nUIScene> loaded = Load(text);
    // Reading the saved links logs Links as unknown and leaves the child without a parent.
    EXPECT_TRUE(log.HasLine("[*] Unknown tag 'Links' in <Scene2d>.\n"));
    ASSERT_EQ(loaded->GetItemCount(), 2);
    EXPECT_EQ(loaded->GetItems()[1]->GetParent(), nullptr);

    // Items made after a read never repeat a stored uid.
    Load("<UIScene=<Sprites=<UISprite=<UIItem=<Uid=5000000>>>>>");
    nUISprite later("later", nullptr, nullptr);
    EXPECT_GT(later.uid, 5000000);

    // Through the interface scenes hold: a stored scene reads, windows count.
    nSharedPtr<nUIScene> viaInterface(new nUIScene(nullptr));
    nIUIScene* held = viaInterface.Get();
    // Both Window entries count as windows, and the plain sprite brings the total to three items.
    TagPtr stored = Parse("<UIScene=<Sprites=<Window=<UISprite>><UISprite><Window=<UISprite>>>>");
    EXPECT_TRUE(held->LoadFromTag(stored.get()));
    EXPECT_EQ(held->GetWindowCount(), 2);
    // A load rejected for its root leaves the three items already loaded in place.
    EXPECT_FALSE(held->LoadFromTag(wrong.get()));
    EXPECT_EQ(viaInterface->GetItemCount(), 3);

    // An empty scene writes only its root.
    nSharedPtr<nUIScene> empty(new nUIScene(nullptr));
    // With no items, the saved root has no children at all.
    TagPtr bare(SaveUISceneToNml(empty, nullptr));
    EXPECT_FALSE(bare->HasChildren());
}

} // namespace
