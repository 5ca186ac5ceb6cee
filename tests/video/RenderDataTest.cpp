// Render data: names, stage references and textures made from pictures.

#include <gtest/gtest.h>

#include "FactoryTestSupport.h"
#include "resources/nPicture.h"
#include "resources/nPictureFormat.h"
#include "video/testing/nRecordingRenderer.h"
#include "video/nRenderData.h"

namespace {

// Each case builds a texture named name and asks whether it equals text. A null on either side
// counts as the empty string, so null matches null and "" but not "a". The match is case-sensitive
// and covers the whole length, so "a.pn" is not taken as equal to "a.png".
TEST(RenderData, NameEqualsComparesBytesAndTreatsNullAsEmpty)
{
    nRecordingRenderer r;
    const struct
    {
        const char* name;
        const char* text;
        bool equal;
    } cases[] = {
        {nullptr, nullptr, true}, {"", nullptr, true},   {"a", nullptr, false},
        {"a.png", "a.png", true}, {"a.png", "A.png", false}, {"a.png", "a.pn", false},
    };
    for (const auto& c : cases)
    {
        nSharedPtr<nRenderTexture> texture(r.NewTexture(c.name));
        EXPECT_EQ(texture->NameEquals(c.text), c.equal) << (c.name ? c.name : "(null)") << " / " << (c.text ? c.text : "(null)");
    }
}

TEST(RenderData, MaterialReleasesOnlyTheStagesItHolds)
{
    nRecordingRenderer r;
    nSharedPtr<nRenderTexture> first(r.NewTexture("first"));
    nSharedPtr<nRenderTexture> third(r.NewTexture("third"));
    {
        nSharedPtr<nRenderMaterial> material(r.NewMaterial("m"));
        material->SetTexture(0, first);
        material->SetTexture(2, third);
        material->SetTexture(2, third); // same texture: no second reference
        material->SetTexture(7, first); // no such stage
        EXPECT_EQ(material->GetTexture(1), nullptr);
        // Each texture has two references: the test's own holder and the material's. Setting stage
        // 2 twice with the same texture adds no second count, and stage 7 is refused.
        EXPECT_EQ(first->GetRefCount(), 2);
        EXPECT_EQ(third->GetRefCount(), 2);
    }
    // Leaving the scope destroys the material. It releases only the stages it held, so each count
    // drops back to the test's single reference.
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_EQ(third->GetRefCount(), 1);
}

TEST(RenderData, TextureFromPictureTakesThePicturesName)
{
    CapturedLog log;
    nRecordingRenderer r;
    nSharedPtr<nRenderTexture> texture(r.NewTexture("before"));
    nSharedPtr<nPicture> picture(new nPicture());
    ASSERT_TRUE(picture->Alloc(4, 2, nPictureFormat::RGBA8));
    picture->SetName("@fx/pic.png");
    // The texture was created as "before" and now takes the picture's name along with its 4x2
    // size.
    EXPECT_TRUE(nRenderTexture::CreateFromPicture(*texture, *picture));
    Bv::Log::SetCurrent(nullptr);
    EXPECT_STREQ(texture->name.GetText(), "@fx/pic.png");
    EXPECT_EQ(texture->GetWidth(), 4u);
    EXPECT_EQ(r.GetCalls().back(), "Texture.Upload @fx/pic.png 4x2 format=0 flags=2");
    EXPECT_TRUE(log.Has("[H] Create render texture '@fx/pic.png'."));

    // With failTextures set, the recording renderer makes the upload fail, and CreateFromPicture
    // reports false.
    r.failTextures = true;
    EXPECT_FALSE(nRenderTexture::CreateFromPicture(*texture, *picture));
}

} // namespace
