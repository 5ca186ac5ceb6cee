// The stored form of sprites and windows.

#include <cmath>

#include "core/Log.h"
#include "core/nMetaFieldDesc.h"
#include "core/nMetaTag.h"
#include "core/nVector.h"
#include "ui/nUISprite.h"
#include "ui/nUIWindow.h"

namespace {

// Pairs a stored tag name with the bit it stands for; the tables below map each name to one bit of
// a sprite's style or flag word.
struct NamedBit
{
    const char* name;
    uint32_t bit;
};

// Style names in the order WriteBits emits them; a style bit with no entry here is neither written
// nor read back.
constexpr NamedBit kStyleNames[] = {
    {"Additive", nUISprite::StyleBlendAdditive},
    {"NonSensitive", nUISprite::StyleNonSensitive},
    {"ResolutionInvariant", nUISprite::StyleResolutionInvariant},
    {"TransformUV", nUISprite::StyleTransformUV},
    {"NoDecoration", nUISprite::StyleNoDecoration},
    {"Locked", nUISprite::StyleLocked},
    {"NoTitle", nUISprite::StyleNoTitleBar},
};

// Flag names, used the same way as the style table: a flag bit with no entry here is neither
// written nor read back.
constexpr NamedBit kFlagNames[] = {
    {"Active", nUISprite::FlagActive},
    {"Visible", nUISprite::FlagVisible},
    {"FlipU", nUISprite::FlagFlipU},
    {"FlipV", nUISprite::FlagFlipV},
};

// Builds a bit word from the names of the tag's children: each child whose name matches an entry
// sets that entry's bit, names not in the table are ignored, and a repeated name just sets the
// same bit again. Children Active and FlipU give FlagActive | FlagFlipU.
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

// Adds a child called name under parent, then one child named after each set bit, in table order;
// the tag is added even when no listed bit is set, so a zero word is stored as an empty tag.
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
        Bv::Log::Warning() << "Tag '" << tag.GetName() << "' in <" << context << "> is not a number; kept "
                           << float(field) << ".\n";
}

// Two values by position, whatever their names; the field stays unless
// both are there.
template <class Field>
void ReadPair(const nMetaTag& tag, const char* context, Field& field)
{
    float values[2] = {field.u, field.v};
    // Only a successful read assigns, and then both components at once as one tVector2.
    if (Vector2FromMetaTag(&tag, values))
        field = tVector2<float>(values[0], values[1]);
    else
        Bv::Log::Warning() << "Tag '" << tag.GetName() << "' in <" << context << "> needs two values; kept.\n";
}

void WritePair(nMetaTag& parent, const char* name, const tVector2<float>& value)
{
    const float values[2] = {value.u, value.v};
    parent.AddChild(Vector2ToMetaTag(name, values));
}

// Shared warning for a child no reader accepts; parsing goes on after it.
void LogUnknown(const nMetaTag& tag, const char* context)
{
    Bv::Log::Warning() << "Unknown tag '" << tag.GetName() << "' in <" << context << ">.\n";
}

} // namespace

// Reads an item from a tag named Item2d or UIItem (the name ToMetaTag writes). A null or
// differently named root logs an error and returns false with the item untouched; otherwise every
// child goes through the descriptor table, and the result is true even when children were unknown
// or unreadable.
bool nUIItem::FromMetaTag(const nMetaTag* tag)
{
    if (tag == nullptr || (tag->GetName() != "Item2d" && tag->GetName() != "UIItem"))
    {
        Bv::Log::Error() << "Could not parse sprite, incorrect root tag (" << (tag ? tag->GetName().GetText() : "")
                         << ").\n";
        return false;
    }
    // The item's tags, read into the item itself.
    static const nMetaFieldDesc kItemFields[] = {
        {nMetaFieldDesc::KindCustom, "Uid", 0, nullptr,
         [](const nMetaTag& c, void* r) {
             nUIItem& item = *static_cast<nUIItem*>(r);
             // The current uid is the fallback, so a value GetInt cannot read leaves the uid
             // unchanged.
             int value = item.uid;
             if (c.GetValue().GetInt(value))
                 item.uid = value;
         }},
        {nMetaFieldDesc::KindCustom, "Name", 0, nullptr,
         [](const nMetaTag& c, void* r) {
             static_cast<nUIItem*>(r)->name = c.GetValue().GetText();
         }},
        {nMetaFieldDesc::KindCustom, "Position", 0, nullptr,
         [](const nMetaTag& c, void* r) {
             ReadPair(c, "Item2d", static_cast<nUIItem*>(r)->position);
         }},
        {nMetaFieldDesc::KindCustom, "Size", 0, nullptr,
         [](const nMetaTag& c, void* r) {
             nUIItem& item = *static_cast<nUIItem*>(r);
             // Starts from the current size, so a pair that cannot be read passes the old size
             // back to SetSize; the size is applied through SetSize rather than written directly.
             tVector2<float> wanted = item.size;
             ReadPair(c, "Item2d", wanted);
             item.SetSize(wanted.u, wanted.v);
         }},
        {nMetaFieldDesc::KindCustom, "Pivot", 0, nullptr,
         [](const nMetaTag& c, void* r) {
             ReadPair(c, "Item2d", static_cast<nUIItem*>(r)->pivot);
         }},
        {nMetaFieldDesc::KindCustom, "Scale", 0, nullptr,
         [](const nMetaTag& c, void* r) {
             ReadPair(c, "Item2d", static_cast<nUIItem*>(r)->scale);
         }},
        {nMetaFieldDesc::KindCustom, "Angle", 0, nullptr,
         [](const nMetaTag& c, void* r) {
             ReadReal(c, "Item2d", static_cast<nUIItem*>(r)->angle);
         }},
        {nMetaFieldDesc::KindCustom, "ZOrder", 0, nullptr,
         [](const nMetaTag& c, void* r) {
             ReadReal(c, "Item2d", static_cast<nUIItem*>(r)->zOrder);
         }},
        // Items own no scripted object here: known and passed over.
        {nMetaFieldDesc::KindCustom, "ScriptedObject", 0, nullptr, nullptr},
        {0, nullptr, 0, nullptr},
    };
    // Pivot, scale, z order and angle are reset to the defaults that ToMetaTag leaves out, so an
    // absent tag means the default rather than an earlier value; uid, name, position and size are
    // not reset and keep their values when their tags are absent.
    pivot = tVector2<float>(0.0f, 0.0f);
    scale = tVector2<float>(1.0f, 1.0f);
    zOrder = 0.5f;
    angle = 0.0f;
    // Children are applied in stored order, so a repeated tag leaves the last readable value.
    for (const auto* node = tag->GetChildren().GetHead(); node; node = node->next)
        if (!FieldFromMetaTag(*node->value, this, kItemFields, {}))
            LogUnknown(*node->value, "Item2d");
    return true;
}

// Writes the item under UIItem as a new tag handed to the caller. Name, Uid, Position and Size are
// always written; pivot, scale, z order and angle only when they differ from the defaults
// FromMetaTag restores, so a scale of (1, 1) writes no Scale tag.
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

// Reads a sprite from a UISprite or Sprite2d root. The item part arrives as a nested UIItem or
// Item2d child read by the base reader, whose result is ignored, so a malformed nested tag only
// logs. Opacity is reset to 1 first, the default ToMetaTag omits.
bool nUISprite::FromMetaTag(const nMetaTag* tag)
{
    if (tag == nullptr || (tag->GetName() != "UISprite" && tag->GetName() != "Sprite2d"))
    {
        Bv::Log::Error() << "Could not parse sprite, incorrect root tag (" << (tag ? tag->GetName().GetText() : "")
                         << ").\n";
        return false;
    }
    // The sprite's tags, read into the sprite itself.
    static const nMetaFieldDesc kSpriteFields[] = {
        {nMetaFieldDesc::KindCustom, "UIItem", 0, nullptr,
         [](const nMetaTag& c, void* r) {
             static_cast<nUISprite*>(r)->nUIItem::FromMetaTag(&c);
         }},
        {nMetaFieldDesc::KindCustom, "Item2d", 0, nullptr,
         [](const nMetaTag& c, void* r) {
             static_cast<nUISprite*>(r)->nUIItem::FromMetaTag(&c);
         }},
        {nMetaFieldDesc::KindCustom, "Opacity", 0, nullptr,
         [](const nMetaTag& c, void* r) {
             ReadReal(c, "Sprite2d", static_cast<nUISprite*>(r)->opacity);
         }},
        {nMetaFieldDesc::KindCustom, "Style", 0, nullptr,
         [](const nMetaTag& c, void* r) {
             // Bits read are ORed into the current word, so bits set before the load stay set;
             // neither style nor flags is cleared here.
             static_cast<nUISprite*>(r)->style |= ReadBits(c, kStyleNames);
         }},
        {nMetaFieldDesc::KindCustom, "Flag", 0, nullptr,
         [](const nMetaTag& c, void* r) {
             static_cast<nUISprite*>(r)->flags |= ReadBits(c, kFlagNames);
         }},
        {nMetaFieldDesc::KindCustom, "Texture", 0, nullptr,
         [](const nMetaTag& c, void* r) {
             static_cast<nUISprite*>(r)->texturePath = c.GetValue().GetText();
         }},
        {0, nullptr, 0, nullptr},
    };
    opacity = 1.0f;
    for (const auto* node = tag->GetChildren().GetHead(); node; node = node->next)
        if (!FieldFromMetaTag(*node->value, this, kSpriteFields, {}))
            LogUnknown(*node->value, "Sprite2d");
    return true;
}

// Writes UISprite holding the item part as a nested UIItem child, opacity only when it is not 1,
// and the Style and Flag tags always, empty when no listed bit is set.
nMetaTag* nUISprite::ToMetaTag() const
{
    nMetaTag* tag = new nMetaTag("UISprite");
    tag->AddChild(nUIItem::ToMetaTag());
    if (opacity != 1.0f)
        tag->AddChild("Opacity", opacity);
    // Only a plain sprite with a nonempty path stores a texture; windows and pathless sprites
    // write none.
    if (itemType == ItemSprite && !texturePath.IsTextEmpty())
        tag->AddChild("Texture", texturePath.GetText());
    WriteBits(*tag, "Style", style, kStyleNames);
    WriteBits(*tag, "Flag", flags, kFlagNames);
    return tag;
}

// Reads a window from a Window root. Its content is its sprite part: each UISprite or Sprite2d
// child is read in turn into this same window by the sprite reader, and anything else is logged as
// unknown. The sprite reader's result is ignored, so only a wrong root makes this fail.
bool nUIWindow::FromMetaTag(const nMetaTag* tag)
{
    if (tag == nullptr || tag->GetName() != "Window")
    {
        Bv::Log::Error() << "Could not parse window, incorrect root tag (" << (tag ? tag->GetName().GetText() : "")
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

// Mirrors the reader: a Window tag wrapping the tag of the sprite part.
nMetaTag* nUIWindow::ToMetaTag() const
{
    nMetaTag* tag = new nMetaTag("Window");
    tag->AddChild(nUISprite::ToMetaTag());
    return tag;
}
