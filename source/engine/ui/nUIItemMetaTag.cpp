// The stored form of sprites and windows.

#include <cmath>

#include "core/Log.h"
#include "core/nMetaTag.h"
#include "core/nVector.h"
#include "ui/nUISprite.h"
#include "ui/nUIWindow.h"

namespace {

struct NamedBit
{
    const char* name;
    uint32_t bit;
};

constexpr NamedBit kStyleNames[] = {
    {"Additive", nUISprite::StyleBlendAdditive},
    {"NonSensitive", nUISprite::StyleNonSensitive},
    {"ResolutionInvariant", nUISprite::StyleResolutionInvariant},
    {"TransformUV", nUISprite::StyleTransformUV},
    {"NoDecoration", nUISprite::StyleNoDecoration},
    {"Locked", nUISprite::StyleLocked},
    {"NoTitle", nUISprite::StyleNoTitleBar},
};

constexpr NamedBit kFlagNames[] = {
    {"Active", nUISprite::FlagActive},
    {"Visible", nUISprite::FlagVisible},
    {"FlipU", nUISprite::FlagFlipU},
    {"FlipV", nUISprite::FlagFlipV},
};

template <size_t N>
uint32_t ReadBits(const nMetaTag& tag, const NamedBit (&names)[N])
{
    uint32_t bits = 0;
    for (const auto* node = tag.GetChildren().GetHead(); node; node = node->next)
        for (const NamedBit& named : names)
            if (node->value->GetName() == named.name)
                bits |= named.bit;
    return bits;
}

template <size_t N>
void WriteBits(nMetaTag& parent, const char* name, uint32_t bits, const NamedBit (&names)[N])
{
    nMetaTag* tag = parent.AddChild(name);
    for (const NamedBit& named : names)
        if (bits & named.bit)
            tag->AddChild(named.name);
}

// A real read by its stored kind ("ZOrder 1" is 1.0); other kinds keep the
// field.
template <class Field>
void ReadReal(const nMetaTag& tag, const char* context, Field& field)
{
    float value = 0.0f;
    if (tag.GetValue().GetFloat(value))
        field = value;
    else
        Bv::Log::Out() << "[*] Tag '" << tag.GetName() << "' in <" << context << "> is not a number; kept "
                       << float(field) << ".\n";
}

// Two values by position, whatever their names; the field stays unless
// both are there.
template <class Field>
void ReadPair(const nMetaTag& tag, const char* context, Field& field)
{
    float values[2] = {field.u, field.v};
    if (Vector2FromMetaTag(&tag, values))
        field = tVector2<float>(values[0], values[1]);
    else
        Bv::Log::Out() << "[*] Tag '" << tag.GetName() << "' in <" << context << "> needs two values; kept.\n";
}

void WritePair(nMetaTag& parent, const char* name, const tVector2<float>& value)
{
    const float values[2] = {value.u, value.v};
    parent.AddChild(Vector2ToMetaTag(name, values));
}

void LogUnknown(const nMetaTag& tag, const char* context)
{
    Bv::Log::Out() << "[*] Unknown tag '" << tag.GetName() << "' in <" << context << ">.\n";
}

} // namespace

bool nUIItem::FromMetaTag(const nMetaTag* tag)
{
    if (tag == nullptr || (tag->GetName() != "Item2d" && tag->GetName() != "UIItem"))
    {
        Bv::Log::Out() << "[!] Could not parse sprite, incorrect root tag (" << (tag ? tag->GetName().GetText() : "")
                       << ").\n";
        return false;
    }
    pivot = tVector2<float>(0.0f, 0.0f);
    scale = tVector2<float>(1.0f, 1.0f);
    zOrder = 0.5f;
    angle = 0.0f;
    for (const auto* node = tag->GetChildren().GetHead(); node; node = node->next)
    {
        const nMetaTag& child = *node->value;
        const nString& childName = child.GetName();
        if (childName == "Uid")
        {
            int value = uid;
            if (child.GetValue().GetInt(value))
                uid = value;
        }
        else if (childName == "Name")
            name = child.GetValue().GetText();
        else if (childName == "Position")
            ReadPair(child, "Item2d", position);
        else if (childName == "Size")
        {
            tVector2<float> wanted = size;
            ReadPair(child, "Item2d", wanted);
            SetSize(wanted.u, wanted.v);
        }
        else if (childName == "Pivot")
            ReadPair(child, "Item2d", pivot);
        else if (childName == "Scale")
            ReadPair(child, "Item2d", scale);
        else if (childName == "Angle")
            ReadReal(child, "Item2d", angle);
        else if (childName == "ZOrder")
            ReadReal(child, "Item2d", zOrder);
        else if (childName == "ScriptedObject")
            continue; // items own no scripted object here
        else
            LogUnknown(child, "Item2d");
    }
    return true;
}

nMetaTag* nUIItem::ToMetaTag() const
{
    nMetaTag* tag = new nMetaTag("UIItem");
    tag->AddChild("Name", name.GetText() ? name.GetText() : "");
    tag->AddChild("Uid", int(uid));
    WritePair(*tag, "Position", position);
    WritePair(*tag, "Size", size);
    if (pivot.u != 0.0f || pivot.v != 0.0f)
        WritePair(*tag, "Pivot", pivot);
    if (scale.u != 1.0f || scale.v != 1.0f)
        WritePair(*tag, "Scale", scale);
    if (zOrder != 0.5f)
        tag->AddChild("ZOrder", zOrder);
    if (angle != 0.0f)
        tag->AddChild("Angle", angle);
    return tag;
}

bool nUISprite::FromMetaTag(const nMetaTag* tag)
{
    if (tag == nullptr || (tag->GetName() != "UISprite" && tag->GetName() != "Sprite2d"))
    {
        Bv::Log::Out() << "[!] Could not parse sprite, incorrect root tag (" << (tag ? tag->GetName().GetText() : "")
                       << ").\n";
        return false;
    }
    opacity = 1.0f;
    for (const auto* node = tag->GetChildren().GetHead(); node; node = node->next)
    {
        const nMetaTag& child = *node->value;
        const nString& childName = child.GetName();
        if (childName == "UIItem" || childName == "Item2d")
            nUIItem::FromMetaTag(&child);
        else if (childName == "Opacity")
            ReadReal(child, "Sprite2d", opacity);
        else if (childName == "Style")
            style |= ReadBits(child, kStyleNames);
        else if (childName == "Flag")
            flags |= ReadBits(child, kFlagNames);
        else if (childName == "Texture")
            texturePath = child.GetValue().GetText();
        else
            LogUnknown(child, "Sprite2d");
    }
    return true;
}

nMetaTag* nUISprite::ToMetaTag() const
{
    nMetaTag* tag = new nMetaTag("UISprite");
    tag->AddChild(nUIItem::ToMetaTag());
    if (opacity != 1.0f)
        tag->AddChild("Opacity", opacity);
    if (itemType == ItemSprite && !texturePath.IsTextEmpty())
        tag->AddChild("Texture", texturePath.GetText());
    WriteBits(*tag, "Style", style, kStyleNames);
    WriteBits(*tag, "Flag", flags, kFlagNames);
    return tag;
}

bool nUIWindow::FromMetaTag(const nMetaTag* tag)
{
    if (tag == nullptr || tag->GetName() != "Window")
    {
        Bv::Log::Out() << "[!] Could not parse window, incorrect root tag (" << (tag ? tag->GetName().GetText() : "")
                       << ").\n";
        return false;
    }
    for (const auto* node = tag->GetChildren().GetHead(); node; node = node->next)
    {
        const nMetaTag& child = *node->value;
        if (child.GetName() == "UISprite" || child.GetName() == "Sprite2d")
            nUISprite::FromMetaTag(&child);
        else
            LogUnknown(child, "Window");
    }
    return true;
}

nMetaTag* nUIWindow::ToMetaTag() const
{
    nMetaTag* tag = new nMetaTag("Window");
    tag->AddChild(nUISprite::ToMetaTag());
    return tag;
}
