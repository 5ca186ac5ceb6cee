#pragma once
// Number reads shared by the physics description tags. Values are converted
// by the kind the tag stores: a "Mass" written as the integer 2 is 2.0, not
// the float whose bits happen to be 2. A string or an empty tag keeps the
// field and says so once.

#include <cstdint>

#include "core/Log.h"

class nMetaTag;

namespace PhysicTags {

bool ReadFloat(const nMetaTag& tag, float& field, const char* owner);
bool ReadInt(const nMetaTag& tag, int32_t& field, const char* owner);
// The string value, or null (with the same warning) for other kinds.
const char* ReadText(const nMetaTag& tag, const char* owner);
// "[*] Unknown tag '" name "' in <" owner ">."
void ReportUnknown(const nMetaTag& tag, const char* owner);
// Appends child to parent; a child the parent cannot take is freed. False
// when either is missing.
bool Attach(nMetaTag* parent, nMetaTag* child);

} // namespace PhysicTags
