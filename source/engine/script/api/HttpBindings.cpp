/*
 * Connects scripts to an HTTP request queue held by the engine VM. Registration builds a
 * SquirrelHttpHandler and a queue that uses it, and gives both to the VM. HttpUpdate advances the
 * queue, and HttpPost queues a post of a script string.
 */
#include "script/api/HttpBindings.h"

#include <memory>
#include <new>

#include "script/HttpRequestQueue.h"
#include "script/NativeFunction.h"
#include "script/ZedezivVM.h"
#include "script/api/SquirrelHttpHandler.h"

namespace {

HttpRequestQueue* QueueOf(NativeCallContext& ctx)
{
    ZedezivVM* vm = ZedezivVM::FromSquirrel(ctx.GetVM());
    // Null when the Squirrel VM has no ZedezivVM behind it. Each native then does nothing, or
    // returns -1.
    return vm ? vm->GetHttpQueue() : nullptr;
}

void HttpUpdate(NativeCallContext& ctx)
{
    if (HttpRequestQueue* queue = QueueOf(ctx))
        queue->Update();
}

// The whole text is sent, zero bytes included.
int32_t HttpPost(NativeCallContext& ctx, const char* url, NativeArg data)
{
    HttpRequestQueue* queue = QueueOf(ctx);
    const SQChar* bytes = nullptr;
    sq_getstring(data.vm, data.index, &bytes);
    const SQInteger length = sq_getsize(data.vm, data.index);
    // The queue's return value is passed to the script, or -1 without a queue. A negative size is
    // clamped to zero bytes.
    return queue ? queue->Post(url, bytes, size_t(length < 0 ? 0 : length)) : -1;
}

const NativeFunctionRow kNatives[] = {
    Native<HttpUpdate>("HttpUpdate", "."),
    Native<HttpPost>("HttpPost", ".ss"),
};

} // namespace

void RegisterHttpBindings(HSQUIRRELVM vm)
{
    if (ZedezivVM* engineVM = ZedezivVM::FromSquirrel(vm))
    {
        std::unique_ptr<Bv::Http::Handler> handler(new (std::nothrow) SquirrelHttpHandler(engineVM));
        // The queue keeps only a raw pointer to the handler; both are moved to the VM together.
        std::unique_ptr<HttpRequestQueue> queue(new (std::nothrow) HttpRequestQueue(handler.get()));
        engineVM->SetHttp(std::move(queue), std::move(handler));
    }
    // The natives are registered even when no ZedezivVM was found.
    RegisterNatives(vm, kNatives);
}
