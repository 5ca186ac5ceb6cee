#include "script/TexturePixelCharges.h"

#include <unordered_map>

#include "core/nSharedObject.h"
#include "core/nWatchedObject.h"
#include "script/ScriptMemory.h"
#include "script/nSquirrelVM.h"
#include "video/nRenderData.h"

namespace {

// Main thread only, like the scripts that fill the textures. Never destroyed:
// a texture may die during the process's own exit.
std::unordered_map<const void*, ScriptMemory::Receipt>& TextureReceipts()
{
    static auto& receipts = *new std::unordered_map<const void*, ScriptMemory::Receipt>();
    return receipts;
}

// The address the texture's death is announced by.
const void* TextureKey(const nRenderTexture& texture)
{
    return static_cast<const nSharedObject*>(&texture);
}

// Gives back what the object at address held, if it is a charged texture.
void RefundChargedPixels(void*, const void* address)
{
    auto& receipts = TextureReceipts();
    const auto found = receipts.find(address);
    if (found == receipts.end())
        return;
    ScriptMemory::Refund(found->second);
    receipts.erase(found);
}

// Made before the first receipt; never dropped, like the table.
void HearTextureDeaths()
{
    static nDeathSubscription& deaths = *new nDeathSubscription(RefundChargedPixels, nullptr);
    (void)deaths;
}

} // namespace

bool ChargeTexturePixels(HSQUIRRELVM vm, nRenderTexture& texture, uint64_t width, uint64_t height)
{
    const int32_t account = nSquirrelVM::MemoryAccountOf(vm);
    auto& receipts = TextureReceipts();
    const auto found = receipts.find(TextureKey(texture));
    ScriptMemory::Receipt receipt = found != receipts.end() ? found->second : ScriptMemory::Receipt{};
    if (!ScriptMemory::TryRecharge(account, width * height * 4, receipt))
        return false;
    if (receipt.bytes == 0)
    {
        if (found != receipts.end())
            receipts.erase(found);
        return true;
    }
    HearTextureDeaths();
    static_cast<nSharedObject&>(texture).MarkWatched();
    receipts[TextureKey(texture)] = receipt;
    return true;
}

void RefundTexturePixels(const nRenderTexture& texture)
{
    RefundChargedPixels(nullptr, TextureKey(texture));
}
