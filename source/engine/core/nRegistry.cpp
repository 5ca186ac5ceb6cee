/*
 * Turns colon keys into walks down the tag tree: each piece of a key names one level and is
 * matched against the tags of the current level, starting at the roots. SetKey strips every ";"
 * and creates missing levels as it goes, then stores the value and broadcasts the key. RemoveKey
 * reads each piece only up to its first ";" and unlinks the last tag it reaches. The getters read
 * a tag quietly and keep the caller's default unless the tag holds a number.
 */
#include "core/nRegistry.h"

#include "core/nList.h"
#include "core/nString.h"

namespace {

// An empty piece matches only a tag with an empty name, tested by emptiness rather than by
// comparing names.
bool NameMatches(const nMetaTag& tag, const nString& piece)
{
    return piece.IsTextEmpty() ? tag.GetName().IsTextEmpty() : tag.GetName() == piece;
}

// The tag when it holds a number (float, bool or int), which reads as either
// a float or a bool; else null, and the caller keeps its default.
const nMetaTag* NumericTag(const nMetaTag* tag)
{
    if (!tag)
        return nullptr;
    switch (tag->GetType())
    {
    case nVariant::TypeFloat:
    case nVariant::TypeBool:
    case nVariant::TypeInt:
        return tag;
    default:
        return nullptr;
    }
}

} // namespace

nRegistry::~nRegistry() { nMetaFile::Clear(); }

nMetaTag* nRegistry::SetKey(const char* key, const nVariant* value)
{
    if (!key)
        return nullptr;
    // Example: "A:B;" becomes "A:B", split into "A" and "B"; A is found or made among the roots,
    // then B under A.
    const nString plain = nString::RemoveChar(nString(key), ';');
    nList<nString> pieces;
    if (nString::Split(plain, ":", pieces) == 0)
        return nullptr;
    nMetaTag* current = nullptr;
    for (nList<nString>::Node* node = pieces.GetHead(); node; node = node->next)
    {
        const nString& piece = node->value;
        nList<nMetaTag*>& level = current ? current->GetChildren() : GetRoots();
        nMetaTag* found = nullptr;
        for (nList<nMetaTag*>::Node* tagNode = level.GetHead(); tagNode; tagNode = tagNode->next)
        {
            nMetaTag* tag = tagNode->value;
            if (tag && NameMatches(*tag, piece))
            {
                found = tag;
                break;
            }
        }
        if (!found)
            found = current ? current->AddChild(piece.GetText()) : AddRoot(piece.GetText());
        if (!found)
            return nullptr;
        current = found;
    }
    if (value)
    {
        current->GetValue() = *value;
        // A copy, since the message carries a non-const pointer to the key text.
        nString keyText = plain;
        Send(nRegistryMessageKeySet, this, &keyText);
    }
    return current;
}

bool nRegistry::RemoveKey(const char* key)
{
    if (!key)
        return false;
    nList<nString> pieces;
    if (nString::Split(nString(key), ":", pieces) == 0)
        return false;
    nList<nMetaTag*>* level = &GetRoots();
    nList<nMetaTag*>::Node* foundNode = nullptr;
    for (nList<nString>::Node* node = pieces.GetHead(); node; node = node->next)
    {
        // The lookup of one segment (the last keeps its ";", read as the end).
        const int stop = node->value.FindChar(';', 0);
        const nString segment = stop >= 0 ? node->value.Left(stop) : node->value;
        foundNode = nullptr;
        for (nList<nMetaTag*>::Node* tagNode = level->GetHead(); tagNode; tagNode = tagNode->next)
        {
            nMetaTag* tag = tagNode->value;
            if (tag && NameMatches(*tag, segment))
            {
                foundNode = tagNode;
                break;
            }
        }
        if (!foundNode)
            return false;
        // Down through any tag, as SetKey walks: a tag that later got a
        // value keeps the children made before.
        if (node->next)
            level = &foundNode->value->GetChildren();
    }
    nMetaTag* tag = foundNode->value;
    // The tag is unlinked from the list it was found in before it is deleted, so that level keeps
    // no pointer to freed memory.
    level->RemoveNode(foundNode);
    delete tag;
    return true;
}

float nRegistry::GetFloat(const char* key, float defaultValue) const
{
    float value = defaultValue;
    // Only number tags are read; a missing key or a non-numeric value leaves defaultValue.
    if (const nMetaTag* tag = NumericTag(GetTag(key, nTagReport::Quiet)))
        tag->GetValue().GetFloat(value);
    return value;
}

bool nRegistry::GetBool(const char* key, bool defaultValue) const
{
    bool value = defaultValue;
    if (const nMetaTag* tag = NumericTag(GetTag(key, nTagReport::Quiet)))
        tag->GetValue().GetBool(value);
    return value;
}

void nRegistry::SendBatchComplete() { Send(nRegistryMessageBatchComplete, this, nullptr); }

bool nRegistry::LoadKeys(const char* path)
{
    const bool loaded = nMetaFile::Load(path, *this, true);
    SendBatchComplete();
    return loaded;
}
