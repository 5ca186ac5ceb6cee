#include "script/ZedezivVM.h"

#include <new>

#include "core/Log.h"
#include "core/nSharedObject.h"
#include "script/EngineBindings.h"
#include "script/NativeBinding.h"
#include "script/nCObject.h"
#include "script/base/ObjectType.h"

using Bv::Log;

ZedezivVM::~ZedezivVM()
{
    Close();
    // The interfaces' code lives in their libraries, which stay loaded.
    m_plugins.clear();
}

void ZedezivVM::SetHttp(std::unique_ptr<HttpRequestQueue> queue, std::unique_ptr<Bv::Http::Handler> handler)
{
    m_httpQueue = std::move(queue);
    m_httpHandler = std::move(handler);
}

void ZedezivVM::AddBindingPlugin(std::unique_ptr<BindingPlugin> record, std::unique_ptr<nIScriptBinding> binding)
{
    m_plugins.push_back({std::move(record), std::move(binding)});
}

ZedezivVM* ZedezivVM::FromSquirrel(HSQUIRRELVM vm)
{
    // Only VMs this class opened may be taken for one: a plain nSquirrelVM
    // has no reference bookkeeping.
    nSquirrelVM* opener = nSquirrelVM::FromSquirrel(vm);
    return opener && opener->IsEngineVM() ? static_cast<ZedezivVM*>(opener) : nullptr;
}

void ZedezivVM::HearDeath(void* vm, const void* address)
{
    static_cast<ZedezivVM*>(vm)->InvalidateObject(address);
}

bool ZedezivVM::Open(const nScriptApi& api)
{
    if (IsOpen())
        return true;
    m_api = api;
    return Open();
}

void ZedezivVM::PickUpKinds()
{
    for (nKindHooks& hooks : m_kinds)
        hooks = nKindHooks{};
    for (std::span<const nScriptFamily> list : {m_api.classes, m_api.families})
    {
        for (const nScriptFamily& family : list)
        {
            for (const nKindHooks& hooks : family.kinds)
            {
                if (hooks.type >= 0 && hooks.type < objectTypeCount)
                    m_kinds[hooks.type] = hooks;
            }
        }
    }
}

bool ZedezivVM::Open()
{
    if (IsOpen())
        return true;
    if (!nSquirrelVM::Open())
        return false;
    m_closing = false;
    m_deaths.Subscribe(HearDeath, this);
    PickUpKinds();
    RegisterObjectTypeConstants(GetSquirrelVM());
    // Each declaration of "CObject" hands its class to this VM (see
    // NoteReferenceClass).
    DeclareNativeClass(GetSquirrelVM(), g_cobjectClass);
    ::RegisterEngineBindings(GetSquirrelVM(), m_api);
    return true;
}

void ZedezivVM::KeepReferenceClass(const HSQOBJECT& referenceClass)
{
    HSQUIRRELVM vm = GetSquirrelVM();
    HSQOBJECT kept = referenceClass;
    sq_addref(vm, &kept);
    DropReferenceClass();
    m_referenceClass = kept;
    m_hasReferenceClass = true;
}

void ZedezivVM::DropReferenceClass()
{
    if (!m_hasReferenceClass)
        return;
    m_hasReferenceClass = false;
    sq_release(GetSquirrelVM(), &m_referenceClass);
    sq_resetobject(&m_referenceClass);
}

bool ZedezivVM::PushReferenceClass(HSQUIRRELVM vm)
{
    if (!m_hasReferenceClass)
        return false;
    sq_pushobject(vm, m_referenceClass);
    return true;
}

void ZedezivVM::RegisterEngineBindings()
{
    if (IsOpen())
        ::RegisterEngineBindings(GetSquirrelVM(), m_api);
}

bool ZedezivVM::BeginCall(const char* name, nScriptObject* function, nScriptObject* thisObject)
{
    // Destructors run while closing may try to call scripts.
    if (m_closing)
        return false;
    if (GetEntryDepth() == 0 && !m_runningReleases)
        RunPendingReleases();
    return nSquirrelVM::BeginCall(name, function, thisObject);
}

bool ZedezivVM::ExecuteBuffer(const char* text, int32_t length, nScriptObject* environment, const char* source)
{
    if (GetEntryDepth() == 0 && !m_runningReleases)
        RunPendingReleases();
    return nSquirrelVM::ExecuteBuffer(text, length, environment, source);
}

bool ZedezivVM::PushValue(const nScriptValue& value)
{
    if (value.GetKind() == nScriptValue::KindUserPointer)
        return IsOpen() && PushNativeReference(GetSquirrelVM(), value.GetUserPointer(), value.GetTypeId(), false);
    return nSquirrelVM::PushValue(value);
}

void ZedezivVM::QueueRelease(void* object, int32_t type)
{
    // Only queued: this runs inside the runtime's release hook.
    m_pending.push_back({object, type});
}

void ZedezivVM::OnOutermostEntryDone()
{
    if (!m_runningReleases)
        RunPendingReleases();
}

void ZedezivVM::RunPendingReleases()
{
    // A deletion may run scripts that drop further references: keep going
    // until the queue stays empty.
    m_runningReleases = true;
    while (!m_pending.empty())
    {
        const PendingRelease release = m_pending.back();
        m_pending.pop_back();
        if (GetManagedLifetime(release.type) == nManagedLifetime::Counted)
            static_cast<nSharedObject*>(release.object)->Release();
        else if (nManagedDeleter deleter = GetDeleter(release.type))
            deleter(release.object);
        else
            Bv::Log::Error() << "Type " << ObjectTypeName(release.type) << " should not be managed by the VM.\n";
    }
    m_runningReleases = false;
}

void ZedezivVM::ReleaseAll()
{
    // Releasing may delete objects whose destructors add references (a
    // scene publishing "g_scene") or drop others: release a snapshot, then
    // look again until nothing holds an object.
    std::vector<nCObject*> snapshot;
    for (;;)
    {
        snapshot.clear();
        for (nCObject* record = m_first; record; record = record->m_next)
        {
            if (record->m_object)
                snapshot.push_back(record);
        }
        if (snapshot.empty() && m_pending.empty())
            return;
        m_holdFreedRecords = true;
        for (nCObject* record : snapshot)
        {
            // An earlier release may have unlinked it (its instance died):
            // such records are kept allocated until the round ends.
            if (record->m_linked)
                record->Release();
        }
        m_holdFreedRecords = false;
        FreeHeldRecords();
        RunPendingReleases();
    }
}

void ZedezivVM::Close()
{
    if (!IsOpen())
        return;
    m_closing = true;
    // A request still running is stopped and waited for; none is reported.
    m_httpQueue.reset();
    m_httpHandler.reset();
    ReleaseAll();
    // Pushes from here on go by name, as long as the runtime still has it.
    DropReferenceClass();
    CloseSquirrel();
    // Instances freed by the close have unlinked their records; any record
    // left belongs to no instance any more.
    while (nCObject* record = m_first)
    {
        m_first = record->m_next;
        record->m_prev = record->m_next = nullptr;
        record->m_linked = false;
        record->m_indexed = false;
    }
    m_last = nullptr;
    m_firstUnindexed = nullptr;
    m_referenceCount = 0;
    m_index.reset();
    m_indexMask = m_indexShift = m_indexUsed = 0;
    FreeRecordBlocks();
    m_deaths.Drop();
    m_closing = false;
}
