#pragma once

#include <cstdint>

// Squirrel's memory counted per VM. The runtime takes every block through
// sq_vm_malloc, sq_vm_realloc and sq_vm_free, its documented allocator
// hooks, which this file's functions replace: each block is charged to the
// account of the VM that ran on this thread when it was made.
//
// Squirrel 3.1 cannot unwind from inside an allocation (it writes through
// whatever it gets), so an account that would pass its ceiling ends the
// process with one "[!]" line instead of growing until the machine runs out;
// sizes a script names outright (array, resize, blob) are refused before they
// reach the runtime, as script errors (see ScriptAllocationNatives).
class ScriptMemory
{
public:
    // Per VM; scripts of real content stay far below it.
    static constexpr uint64_t kDefaultCeiling = uint64_t(512) << 20;
    static constexpr int32_t kNoAccount = -1;

    // An account with the ceiling for owner (borrowed, handed back to the
    // describer); kNoAccount when all are taken (the VM's memory is then not
    // counted).
    static int32_t OpenAccount(uint64_t ceiling, void* owner);
    // Blocks still charged to it are not counted any more.
    static void CloseAccount(int32_t account);
    static uint64_t GetUsed(int32_t account);
    static uint64_t GetCeiling(int32_t account);
    static void SetCeiling(int32_t account, uint64_t ceiling);
    // True when the account can take bytes more without passing its ceiling.
    static bool Fits(int32_t account, uint64_t bytes);

    // An account as it is while open, for whoever charges it later (a
    // picture the VM made): once the account closes, its slot may serve
    // another VM, and a charge through the handle then counts nowhere, as
    // for kNoAccount, rather than landing on the newcomer.
    struct Handle
    {
        int32_t account = kNoAccount;
        uint32_t generation = 0;
    };
    // The account's handle; a handle to nothing for a closed account.
    static Handle HandleOf(int32_t account);

    // Bytes a script's natives hold outside the runtime (pixel stores)
    // count against the same ceiling. Unlike the runtime's own blocks they
    // can be refused: false, and nothing charged, when they would pass it.
    // The receipt gives them back, unless the account closed meanwhile.
    struct Receipt
    {
        int32_t account = kNoAccount;
        uint32_t generation = 0;
        uint64_t bytes = 0;
    };
    static bool TryCharge(const Handle& handle, uint64_t bytes, Receipt& receipt);
    static void Refund(const Receipt& receipt);
    // A store replaced by one of bytes (a refilled texture): the receipt
    // then stands for bytes charged to account. What the receipt held in the
    // same account is room for the new bytes, so a refill of the same size
    // always fits. False, with the receipt and the account untouched, when
    // the new bytes would pass the ceiling.
    static bool TryRecharge(int32_t account, uint64_t bytes, Receipt& receipt);

    // Charges the allocations this thread makes meanwhile to the account.
    class Scope
    {
    public:
        explicit Scope(int32_t account);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        int32_t m_previous;
    };

    // Called instead of ending the process once the line is logged, for the
    // script fuzz target; it must not return (the runtime would write
    // through a failed allocation). Null restores the process's end.
    using EndHandler = void (*)();
    static void SetEndHandler(EndHandler handler);

    // Names where the account's owner was when it ran out, for the line the
    // process ends with; called on that thread, before the process ends.
    using Describer = void (*)(void* owner, char* out, uint32_t size);
    static void SetDescriber(Describer describer);
};
