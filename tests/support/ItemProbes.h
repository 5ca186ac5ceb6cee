#pragma once
// Test natives that tell which item a reference of any item kind carries:
// "NameOf(ref)" (its name, "(none)" for a reference to null), "TypeOf(ref)"
// (its item type) and "UidOf(ref)", and "Names(list)", the names of a list
// joined by blanks.

#include <squirrel.h>

#include "scene/nMItem.h"
#include "script/NativeBinding.h"
#include "script/NativeFunction.h"
#include "script/base/ObjectType.h"
#include "script/nCObject.h"

namespace zztest {

inline nMItem* ProbedItem(NativeArg arg)
{
    void* object = nullptr;
    return GetNativeReference(arg.vm, arg.index, objectTypeUndefined, &object) ? static_cast<nMItem*>(object)
                                                                                : nullptr;
}

inline const char* ProbeName(NativeArg arg)
{
    nMItem* item = ProbedItem(arg);
    return item ? item->GetName().GetText() : "(none)";
}

inline int32_t ProbeType(NativeArg arg)
{
    nMItem* item = ProbedItem(arg);
    return item ? item->GetItemType() : -1;
}

inline int32_t ProbeUid(NativeArg arg)
{
    nMItem* item = ProbedItem(arg);
    return item ? item->GetUid() : -1;
}

inline constexpr NativeFunctionRow kItemProbes[] = {
    Native<ProbeName>("NameOf", ".x"),
    Native<ProbeType>("TypeOf", ".x"),
    Native<ProbeUid>("UidOf", ".x"),
};

template <typename Harness>
void InstallItemProbes(Harness& h)
{
    RegisterNatives(h.Sq(), kItemProbes);
    h.Run("function Names(list) { local t = \"\"; foreach (i in list) t += (t == \"\" ? \"\" : \" \") + NameOf(i); "
          "return t; }");
}

} // namespace zztest
