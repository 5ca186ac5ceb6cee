/*
 * Counts Squirrel's memory per VM by replacing its allocator hooks: each block gets a 16-byte
 * header naming the account and generation it was charged to, where the account is the
 * thread-local one set by Scope. Accounts are a fixed table of slots that are opened and closed
 * under a mutex. The generation is odd while a slot is open and bumps on each close, so old
 * headers and receipts stop touching a reused slot. Runtime allocations cannot be refused, so a
 * ceiling breach or a failed malloc logs a line and ends the process. Native stores use TryCharge,
 * Refund and TryRecharge, which return false instead.
 */
#include "script/ScriptMemory.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <squirrel.h>

#include "core/Log.h"

// The runtime's allocator hooks (declared by no public header). Every call
// the library makes goes through its symbol table, so these definitions
// replace its defaults.
void* sq_vm_malloc(SQUnsignedInteger size);
void* sq_vm_realloc(void* p, SQUnsignedInteger oldsize, SQUnsignedInteger size);
void sq_vm_free(void* p, SQUnsignedInteger size);

namespace {

// Account ids are indices into this table; OpenAccount returns kNoAccount once every slot is open.
constexpr int32_t kAccounts = 1024;

struct Account
{
    // Odd while open; a block remembers the generation it was charged in,
    // so a closed (or reopened) account is never debited for it.
    std::atomic<uint32_t> generation{0};
    std::atomic<uint64_t> used{0};
    std::atomic<uint64_t> ceiling{0};
    // Passed to the describer so the final log line can say where the script was.
    std::atomic<void*> owner{nullptr};
};

// Before each block: whom it is charged to and how large it is. Sixteen
// bytes keep the block as aligned as malloc made it.
struct BlockHeader
{
    // kNoAccount for blocks made with no Scope active, with generation 0; Open rejects these by
    // range, so they are never counted.
    int32_t account;
    uint32_t generation;
    uint64_t size;
};
static_assert(sizeof(BlockHeader) == 16, "the header keeps malloc's alignment");

Account s_accounts[kAccounts];
std::mutex s_openLock;
std::atomic<ScriptMemory::Describer> s_describer{nullptr};
std::atomic<ScriptMemory::EndHandler> s_endHandler{nullptr};
// Set by Scope; read by sq_vm_malloc and OutOfMemory.
thread_local int32_t t_current = ScriptMemory::kNoAccount;

// Returns the slot only while its generation equals the recorded one. Example: a block charged at
// generation 3, then the slot closes (4) and reopens (5); Open(account, 3) is null, so freeing
// that block leaves generation 5's count alone.
Account* Open(int32_t account, uint32_t generation)
{
    if (account < 0 || account >= kAccounts)
        return nullptr;
    Account& entry = s_accounts[account];
    return entry.generation.load(std::memory_order_relaxed) == generation ? &entry : nullptr;
}

[[noreturn]] void EndProcess(const char* cause, void* owner)
{
    // Starts empty so the message still reads whole without a describer or owner.
    char where[512] = "";
    if (ScriptMemory::Describer describer = s_describer.load(); describer && owner)
        describer(owner, where, sizeof where);
    Bv::Log::Error() << cause << where << ": the script cannot be stopped, ending the viewer.\n";
    if (ScriptMemory::EndHandler handler = s_endHandler.load())
        handler();
    // _exit skips stdio flushing and exit handlers, so the log is flushed first. This also runs if
    // an end handler returns.
    std::fflush(nullptr);
    _exit(1);
}

// The ceiling test checks bytes > ceiling first, so ceiling - bytes cannot wrap. Example: ceiling
// 100, used 90, bytes 20 gives 90 > 80, and the process ends before anything is added.
void Charge(int32_t account, uint64_t bytes)
{
    Account& entry = s_accounts[account];
    const uint64_t used = entry.used.load(std::memory_order_relaxed);
    const uint64_t ceiling = entry.ceiling.load(std::memory_order_relaxed);
    if (bytes > ceiling || used > ceiling - bytes)
    {
        char cause[160];
        std::snprintf(cause, sizeof cause, "Script memory ceiling of %llu bytes reached (%llu in use, %llu more asked)",
                      (unsigned long long)ceiling, (unsigned long long)used, (unsigned long long)bytes);
        EndProcess(cause, entry.owner.load(std::memory_order_relaxed));
    }
    entry.used.fetch_add(bytes, std::memory_order_relaxed);
}

void Debit(const BlockHeader& header)
{
    if (Account* entry = Open(header.account, header.generation))
        entry->used.fetch_sub(header.size, std::memory_order_relaxed);
}

[[noreturn]] void OutOfMemory(uint64_t size)
{
    char cause[96];
    std::snprintf(cause, sizeof cause, "Script memory exhausted (%llu bytes asked)", (unsigned long long)size);
    const int32_t account = t_current;
    EndProcess(cause, account >= 0 ? s_accounts[account].owner.load() : nullptr);
}

// Adds room for the header; a 40-byte request asks malloc for 56. A size within 16 of UINT64_MAX
// ends the process instead of wrapping.
uint64_t Padded(uint64_t size)
{
    if (size > UINT64_MAX - sizeof(BlockHeader))
        OutOfMemory(size);
    return size + sizeof(BlockHeader);
}

} // namespace

// The charge comes before malloc, so passing the ceiling ends the process before memory is taken.
// The generation is read after Charge and stored in the header for later debits.
void* sq_vm_malloc(SQUnsignedInteger size)
{
    const int32_t account = t_current;
    uint32_t generation = 0;
    if (account >= 0)
    {
        Charge(account, size);
        generation = s_accounts[account].generation.load(std::memory_order_relaxed);
    }
    auto* header = static_cast<BlockHeader*>(std::malloc(Padded(size)));
    if (!header)
        OutOfMemory(size);
    *header = {account, generation, size};
    return header + 1;
}

// The runtime's oldsize is ignored; the header's size is used. Growth is charged before realloc,
// while a shrink is credited only after realloc succeeds. For example, 100 shrinking to 60 takes
// 40 off used. The header moves with the block, so only its size changes.
void* sq_vm_realloc(void* p, SQUnsignedInteger, SQUnsignedInteger size)
{
    if (!p)
        return sq_vm_malloc(size);
    auto* header = static_cast<BlockHeader*>(p) - 1;
    const BlockHeader old = *header;
    // The block stays with its account: it grows or shrinks there.
    Account* entry = Open(old.account, old.generation);
    if (entry && size > old.size)
        Charge(old.account, size - old.size);
    auto* moved = static_cast<BlockHeader*>(std::realloc(header, Padded(size)));
    if (!moved)
        OutOfMemory(size);
    if (entry && size < old.size)
        entry->used.fetch_sub(old.size - size, std::memory_order_relaxed);
    moved->size = size;
    return moved + 1;
}

// The runtime's size is ignored. A block of a closed or never-counted account is freed without any
// debit.
void sq_vm_free(void* p, SQUnsignedInteger)
{
    if (!p)
        return;
    auto* header = static_cast<BlockHeader*>(p) - 1;
    Debit(*header);
    std::free(header);
}

// Takes the first slot whose generation is even. used, ceiling and owner are set before the
// generation turns odd, so Open matches only a fully reset slot.
int32_t ScriptMemory::OpenAccount(uint64_t ceiling, void* owner)
{
    std::lock_guard<std::mutex> lock(s_openLock);
    for (int32_t i = 0; i < kAccounts; ++i)
    {
        Account& entry = s_accounts[i];
        const uint32_t generation = entry.generation.load();
        if (generation & 1u)
            continue;
        entry.used.store(0);
        entry.ceiling.store(ceiling);
        entry.owner.store(owner);
        entry.generation.store(generation + 1);
        return i;
    }
    return kNoAccount;
}

// used is left as it was; after the bump, frees and refunds for this generation debit nothing.
void ScriptMemory::CloseAccount(int32_t account)
{
    if (account < 0 || account >= kAccounts)
        return;
    std::lock_guard<std::mutex> lock(s_openLock);
    Account& entry = s_accounts[account];
    if (entry.generation.load() & 1u)
    {
        entry.owner.store(nullptr);
        entry.generation.fetch_add(1);
    }
}

// Out-of-range ids read 0 used and the default ceiling, so Fits(kNoAccount, n) tests n against 512
// MiB.
uint64_t ScriptMemory::GetUsed(int32_t account)
{
    return account >= 0 && account < kAccounts ? s_accounts[account].used.load() : 0;
}

uint64_t ScriptMemory::GetCeiling(int32_t account)
{
    return account >= 0 && account < kAccounts ? s_accounts[account].ceiling.load() : kDefaultCeiling;
}

void ScriptMemory::SetCeiling(int32_t account, uint64_t ceiling)
{
    if (account >= 0 && account < kAccounts)
        s_accounts[account].ceiling.store(ceiling);
}

// Uses the same wrap-free test as Charge, but only reports and charges nothing.
bool ScriptMemory::Fits(int32_t account, uint64_t bytes)
{
    const uint64_t ceiling = GetCeiling(account);
    const uint64_t used = GetUsed(account);
    return bytes <= ceiling && used <= ceiling - bytes;
}

// A closed slot gives the default handle (kNoAccount, 0), which TryCharge treats as uncounted.
ScriptMemory::Handle ScriptMemory::HandleOf(int32_t account)
{
    if (account < 0 || account >= kAccounts)
        return Handle{};
    const uint32_t generation = s_accounts[account].generation.load(std::memory_order_relaxed);
    return generation & 1u ? Handle{account, generation} : Handle{};
}

// An even or outdated generation succeeds with an empty receipt (bytes 0), which Refund later
// ignores. On failure compare_exchange_weak reloads used and the ceiling test runs again, so
// concurrent chargers cannot together pass the ceiling.
bool ScriptMemory::TryCharge(const Handle& handle, uint64_t bytes, Receipt& receipt)
{
    receipt = Receipt{};
    // Never open, or closed since the handle was taken (its slot perhaps
    // another VM's now): not counted.
    Account* open = handle.generation & 1u ? Open(handle.account, handle.generation) : nullptr;
    if (!open)
        return true;
    Account& entry = *open;
    const uint64_t ceiling = entry.ceiling.load(std::memory_order_relaxed);
    uint64_t used = entry.used.load(std::memory_order_relaxed);
    do
    {
        if (bytes > ceiling || used > ceiling - bytes)
            return false;
    } while (!entry.used.compare_exchange_weak(used, used + bytes, std::memory_order_relaxed));
    receipt = Receipt{handle.account, handle.generation, bytes};
    return true;
}

void ScriptMemory::Refund(const Receipt& receipt)
{
    if (receipt.bytes != 0)
        Debit(BlockHeader{receipt.account, receipt.generation, receipt.bytes});
}

// An empty receipt, one for another account, or one from a closed generation charges the full new
// size first and refunds the old receipt only on success. Otherwise a shrink refunds the
// difference (100 to 60 refunds 40), and a same-size refill refunds a zero-byte receipt, which
// does nothing.
bool ScriptMemory::TryRecharge(int32_t account, uint64_t bytes, Receipt& receipt)
{
    if (receipt.bytes == 0 || receipt.account != account || !Open(receipt.account, receipt.generation))
    {
        Receipt fresh;
        if (!TryCharge(HandleOf(account), bytes, fresh))
            return false;
        Refund(receipt);
        receipt = fresh;
        return true;
    }
    if (bytes <= receipt.bytes)
    {
        Refund(Receipt{account, receipt.generation, receipt.bytes - bytes});
        receipt.bytes = bytes;
        return true;
    }
    // Growth charges only the difference; a receipt of 100 growing to 150 charges 50. The growth
    // receipt itself is dropped.
    Receipt growth;
    if (!TryCharge(Handle{account, receipt.generation}, bytes - receipt.bytes, growth))
        return false;
    // Charged in the receipt's own generation, so one refund gives both back.
    receipt.bytes = bytes;
    return true;
}

// Saving the previous account lets nested scopes restore the outer one when they end in reverse
// order.
ScriptMemory::Scope::Scope(int32_t account) : m_previous(t_current)
{
    t_current = account;
}

ScriptMemory::Scope::~Scope()
{
    t_current = m_previous;
}

// Stored atomically and read only when the process is being ended.
void ScriptMemory::SetEndHandler(EndHandler handler)
{
    s_endHandler.store(handler);
}

void ScriptMemory::SetDescriber(Describer describer)
{
    s_describer.store(describer);
}
