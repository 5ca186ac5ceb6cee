/*
 * Answers the debugger's runtime questions from the Squirrel VM that handles the current event.
 * That VM is reached through GetHandle, which yields null when no Squirrel VM is open.
 * RefreshLocals walks the locals of the selected shown frame and turns each value on the stack
 * into a watch entry through BuildVariable. For tables, arrays and plain instances, BuildVariable
 * recurses through BuildMembers and BuildInstanceMembers, within a depth limit and a per-level
 * element budget. Entries are matched by name from one refresh to the next, which lets changed
 * values be marked. Entries not seen again are removed afterwards. Each builder leaves the
 * Squirrel stack as it found it, except for the value its caller pushed.
 */
#include "script/nSquirrelDebugger.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/Log.h"
#include "core/nVector.h"
#include "script/NativeBinding.h"
#include "script/NativeValues.h"
#include "script/ObjectDescriptions.h"
#include "script/ZedezivVM.h"
#include "script/base/ObjectType.h"
#include "script/nCObject.h"
#include "script/nSquirrelVM.h"

namespace {

// The instance's native payload when its class carries the tag; checked
// through the tag first so a mismatch leaves the VM's last error alone.
SQUserPointer TaggedPayload(HSQUIRRELVM vm, const void* tag)
{
    SQUserPointer instanceTag = nullptr;
    if (SQ_FAILED(sq_gettypetag(vm, -1, &instanceTag)) || instanceTag != tag)
        return nullptr;
    SQUserPointer payload = nullptr;
    if (SQ_FAILED(sq_getinstanceup(vm, -1, &payload, nullptr)))
        return nullptr;
    return payload;
}

const char* TrueFalse(bool value)
{
    return value ? "True" : "False";
}

} // namespace

HSQUIRRELVM nSquirrelDebugger::GetHandle() const
{
    if (!HasOpenVM())
        return nullptr;
    // Any VM that is not an nSquirrelVM yields null, and every method here then treats the stack
    // as empty.
    nSquirrelVM* vm = dynamic_cast<nSquirrelVM*>(GetVM());
    return vm ? vm->GetEventVM() : nullptr;
}

// The levels are those of the shown call stack: the engine's entry guard is
// no frame of the content's, to list, select, inspect or step out of.
void nSquirrelDebugger::GetCallStack(nList<nScriptVM::CallStackEntry*>& out)
{
    nSquirrelVM::AppendCallStack(GetHandle(), out);
}

int32_t nSquirrelDebugger::GetCallStackDepth()
{
    return nSquirrelVM::CountShownFrames(GetHandle());
}

int32_t nSquirrelDebugger::GetTopScriptFrame()
{
    HSQUIRRELVM vm = GetHandle();
    SQStackInfos info;
    int32_t shown = 0;
    // Example: for levels native, entry guard, script, the native frame is shown level 0. The
    // guard is skipped without being counted, and the script frame returns 1.
    for (SQInteger level = 0; vm && SQ_SUCCEEDED(sq_stackinfos(vm, level, &info)); ++level)
    {
        if (nSquirrelVM::IsEntryFrame(info))
            continue;
        if (info.source && std::strcmp(info.source, "NATIVE") != 0)
            return shown;
        ++shown;
    }
    return 0;
}

bool nSquirrelDebugger::GetFrameSource(nString& source, int32_t& line)
{
    source.Clear();
    // On failure the caller gets an empty source and line -1.
    line = -1;
    SQStackInfos info;
    SQInteger level = 0;
    if (!nSquirrelVM::GetShownFrame(GetHandle(), GetSelectedFrame(), info, level))
        return false;
    source = info.source ? info.source : "";
    line = int32_t(info.line);
    return true;
}

void nSquirrelDebugger::ClearRefreshedFlags(VariableList& list)
{
    for (auto& entry : list)
    {
        entry->refreshed = false;
        ClearRefreshedFlags(entry->members);
    }
}

void nSquirrelDebugger::RefreshLocals()
{
    HSQUIRRELVM vm = GetHandle();
    SQStackInfos info;
    SQInteger frame = 0;
    // The selected shown level is mapped to the VM's own level here. The two differ once the entry
    // guard sits between frames.
    if (!nSquirrelVM::GetShownFrame(vm, GetSelectedFrame(), info, frame))
    {
        ClearLocals();
        return;
    }
    VariableList& locals = Locals();
    // Entries are flagged unseen first. BuildVariable flags each local it finds, and the erase
    // below drops only the rest, so an entry that survives keeps its old value for the modified
    // check.
    ClearRefreshedFlags(locals);
    const SQUnsignedInteger level = SQUnsignedInteger(frame);
    for (SQUnsignedInteger index = 0;; ++index)
    {
        const SQChar* name = sq_getlocal(vm, level, index);
        if (!name)
            break;
        BuildVariable(name, locals, 0);
        // sq_getlocal pushed the value, and BuildVariable leaves it there, so the value is popped
        // here.
        sq_pop(vm, 1);
    }
    std::erase_if(locals, [](const std::unique_ptr<DebuggerVariable>& entry) { return !entry->refreshed; });
}

DebuggerVariable* nSquirrelDebugger::BuildVariable(const char* name, VariableList& list, int32_t depth)
{
    HSQUIRRELVM vm = GetHandle();
    if (!vm)
        return nullptr;
    const SQObjectType type = sq_gettype(vm, -1);
    DebuggerVariable* entry = nullptr;
    bool seen = false;
    for (auto& candidate : list)
    {
        if (candidate->name == name)
        {
            entry = candidate.get();
            break;
        }
    }
    if (entry)
    {
        // A value whose type changed counts as new: its old members are dropped and it is never
        // marked modified.
        seen = entry->scriptType == int32_t(type);
        if (!seen)
            entry->members.clear();
    }
    else
    {
        std::unique_ptr<DebuggerVariable> made(new (std::nothrow) DebuggerVariable);
        if (!made)
        {
            Bv::Log::Error() << "Failed to allocate debugger watch structure."
                             << "\n";
            return nullptr;
        }
        made->name = name;
        entry = made.get();
        list.push_back(std::move(made));
    }
    entry->refreshed = true;
    entry->scriptType = int32_t(type);
    entry->modified = false;
    entry->typeName = "Unknown";
    entry->valueText = "";
    char text[128];
    switch (type)
    {
    case OT_INTEGER: {
        SQInteger value = 0;
        sq_getinteger(vm, -1, &value);
        entry->typeName = "Integer";
        std::snprintf(text, sizeof text, "%" PRId64, int64_t(value));
        entry->valueText = text;
        // modified needs a previous value of the same type. A first sighting is never marked.
        entry->modified = seen && entry->integer != int64_t(value);
        entry->integer = int64_t(value);
        break;
    }
    case OT_BOOL: {
        SQBool value = SQFalse;
        sq_getbool(vm, -1, &value);
        entry->typeName = "Bool";
        entry->valueText = TrueFalse(value != SQFalse);
        entry->modified = seen && entry->boolean != (value != SQFalse);
        entry->boolean = value != SQFalse;
        break;
    }
    case OT_FLOAT: {
        SQFloat value = 0;
        sq_getfloat(vm, -1, &value);
        entry->typeName = "Float";
        std::snprintf(text, sizeof text, "%.4f", double(value));
        entry->valueText = text;
        // A NaN on either side compares unequal: counted as a change.
        entry->modified = seen && !(entry->number == double(value));
        entry->number = double(value);
        break;
    }
    case OT_STRING: {
        const SQChar* value = "";
        sq_getstring(vm, -1, &value);
        const SQInteger size = SQInteger(std::strlen(value));
        entry->typeName = "String";
        // The whole string is compared; only the text shown is cut.
        entry->modified = seen && entry->stringValue != value;
        entry->stringValue = value;
        // Example: a 3000-character string shows its first 1024 characters followed by "...".
        if (size > kMaxStringText)
        {
            entry->valueText = nString(value, kMaxStringText);
            entry->valueText += "...";
        }
        else
            entry->valueText = value;
        break;
    }
    case OT_NULL: entry->typeName = "Null"; break;
    case OT_CLOSURE: entry->typeName = "Function"; break;
    case OT_NATIVECLOSURE: entry->typeName = "C/C++"; break;
    case OT_CLASS: entry->typeName = "Class Definition"; break;
    case OT_GENERATOR: entry->typeName = "Generator"; break;
    case OT_THREAD: entry->typeName = "Thread"; break;
    case OT_FUNCPROTO: entry->typeName = "Prototype"; break;
    case OT_WEAKREF: entry->typeName = "Weakref"; break;
    case OT_ARRAY: {
        entry->typeName = "Array";
        std::snprintf(text, sizeof text, "{ Length=%" PRId64 ", [...] }", int64_t(sq_getsize(vm, -1)));
        entry->valueText = text;
        BuildMembers(*entry, depth);
        break;
    }
    case OT_TABLE:
        entry->typeName = "Table";
        BuildMembers(*entry, depth);
        break;
    case OT_INSTANCE: {
        entry->typeName = "Class Instance";
        // Native objects and vectors show a description instead of members. Any members left from
        // an earlier refresh are cleared.
        if (nCObject* record = static_cast<nCObject*>(TaggedPayload(vm, &g_cobjectClass)))
        {
            entry->members.clear();
            entry->typeName = ObjectTypeName(record->GetType());
            DescribeValue(entry->valueText, record->GetType());
            break;
        }
        if (nVector* vector = static_cast<nVector*>(TaggedPayload(vm, NativeClassTag(g_bareVectorClass))))
        {
            entry->members.clear();
            entry->typeName = "Vector";
            std::snprintf(text, sizeof text, "{%.2f, %.2f, %.2f, %.2f}", double(vector->x), double(vector->y),
                          double(vector->z), double(vector->w));
            entry->valueText = text;
            break;
        }
        // Any other instance shows its fields read raw, as children.
        BuildInstanceMembers(*entry, depth);
        break;
    }
    default: break;
    }
    // Runs after every type. It fills a text only when the entry has members and no text of its
    // own, which in practice means tables and plain instances.
    Summarise(*this, *entry);
    return entry;
}

void nSquirrelDebugger::BuildMembers(DebuggerVariable& entry, int32_t depth)
{
    // With kMaxDepth 3, a local at depth 0 gets children at depth 1. Those get grandchildren at
    // depth 2, and depth 2 entries get no members.
    if (depth + 1 >= kMaxDepth)
        return;
    HSQUIRRELVM vm = GetHandle();
    const bool array = sq_gettype(vm, -1) == OT_ARRAY;
    // Example: 64 elements at depth 0 and 32 at depth 1.
    const int32_t budget = kElementBudget / (depth + 1);
    int32_t visited = 0;
    char name[32];
    // sq_pushnull pushes the iterator. Each sq_next pushes a key and a value, which are popped at
    // the end of the loop body. The final pop removes the iterator and leaves the container on
    // top.
    sq_pushnull(vm);
    // sq_next on tables and arrays reads raw: no metamethod runs.
    while (visited < budget && SQ_SUCCEEDED(sq_next(vm, -2)))
    {
        ++visited;
        if (array)
        {
            SQInteger index = 0;
            sq_getinteger(vm, -2, &index);
            std::snprintf(name, sizeof name, "[%" PRId64 "]", int64_t(index));
            BuildVariable(name, entry.members, depth + 1);
        }
        else if (sq_gettype(vm, -2) == OT_STRING)
        {
            const SQChar* key = "";
            sq_getstring(vm, -2, &key);
            BuildVariable(key, entry.members, depth + 1);
        }
        sq_pop(vm, 2);
    }
    sq_pop(vm, 1);
}

void nSquirrelDebugger::BuildInstanceMembers(DebuggerVariable& entry, int32_t depth)
{
    if (depth + 1 >= kMaxDepth)
        return;
    HSQUIRRELVM vm = GetHandle();
    const int32_t budget = kElementBudget / (depth + 1);
    std::vector<std::string> names;
    // sq_getclass pushes the class above the instance. The loop then walks the class's members and
    // leaves out closures and native closures, so only fields are listed.
    if (SQ_FAILED(sq_getclass(vm, -1)))
        return;
    sq_pushnull(vm);
    while (int32_t(names.size()) < budget && SQ_SUCCEEDED(sq_next(vm, -2)))
    {
        const SQObjectType valueType = sq_gettype(vm, -1);
        if (sq_gettype(vm, -2) == OT_STRING && valueType != OT_CLOSURE && valueType != OT_NATIVECLOSURE)
        {
            const SQChar* key = "";
            sq_getstring(vm, -2, &key);
            names.emplace_back(key);
        }
        sq_pop(vm, 2);
    }
    // Pops the iterator and the class, which puts the instance back on top for the raw lookups
    // that follow. The names are gathered first, so that no lookup runs while the iterator is on
    // the stack.
    sq_pop(vm, 2);
    for (const std::string& name : names)
    {
        sq_pushstring(vm, name.c_str(), SQInteger(name.size()));
        // Raw: a "_get" of the class never runs.
        if (SQ_FAILED(sq_rawget(vm, -2)))
            continue;
        BuildVariable(name.c_str(), entry.members, depth + 1);
        sq_pop(vm, 1);
    }
}

void nSquirrelDebugger::Summarise(nScriptDebugger& debugger, DebuggerVariable& entry)
{
    if (entry.members.empty() || !entry.valueText.IsTextEmpty())
        return;
    // Example: five members a..e with integer values 1..5 give "{ a=1, b=2, c=3, d=4, ... }".
    constexpr size_t kShown = 4;
    nString text = "{ ";
    for (size_t i = 0; i < entry.members.size(); ++i)
    {
        if (i == kShown)
        {
            text += "...";
            break;
        }
        text += debugger.FormatVariable(*entry.members[i]);
        if (i + 1 < entry.members.size())
            text += ", ";
    }
    text += " }";
    entry.valueText = text;
}

void nSquirrelDebugger::DescribeValue(nString& out, int32_t type)
{
    out = "";
    HSQUIRRELVM vm = GetHandle();
    nCObject* record = vm ? static_cast<nCObject*>(TaggedPayload(vm, &g_cobjectClass)) : nullptr;
    // An empty text is returned when there is no native record, when its object is null, when its
    // type differs from the one asked for, or when it is the deleted type.
    if (!record || !record->GetObject() || record->GetType() != type || type == objectTypeDeleted)
        return;
    const ZedezivVM* owner = record->GetOwner();
    out = DescribeObject(record->GetObject(), type, owner ? owner->GetDescriber(type) : nullptr);
}
