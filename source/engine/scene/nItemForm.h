#pragma once

#include "core/nMatrix4.h"
#include "core/nVector.h"

class nItem;
class nMetaTag;
struct nColor;

// The "Item" form, the transform part of every item kind, and the value
// reads every item form shares. Numbers convert between int, float and bool
// by value; a value that is not finite keeps the field as it was, with a
// line naming the tag, so no NaN reaches the hierarchy, culling or physics.
class nItemForm
{
public:
    static bool Read(nItem& item, const nMetaTag* tag);
    // Null (logged) when the root cannot be made.
    static nMetaTag* Write(nItem& item);
    // The root of an item kind's form holding the item's "Item" form; null
    // (failure logged as an error) when the root cannot be made.
    static nMetaTag* WriteKindRoot(const char* name, nItem& item, const char* failure);

    // False when the root is null or named otherwise; then logs the error
    // "<message> (<name>).".
    static bool CheckRoot(const nMetaTag* tag, const char* name, const char* message);
    static void ReportUnknown(const nMetaTag& child, const char* kind);

    static bool ReadFloat(const nMetaTag& child, float& field);
    static bool ReadInt(const nMetaTag& child, int& field);
    static bool ReadBool(const nMetaTag& child, bool& field);
    // The text of a string tag; null for any other kind.
    static const char* ReadText(const nMetaTag& child);
    static bool ReadVector(const nMetaTag& child, nVector& field);
    static bool ReadColor(const nMetaTag& child, nColor& field);
    static bool ReadMatrix(const nMetaTag& child, nMatrix4& field);

    // Appends child to parent; a child the parent cannot take is freed.
    static void Attach(nMetaTag* parent, nMetaTag* child);
    static nMetaTag* ColorTag(const char* name, const nColor& color);
};
