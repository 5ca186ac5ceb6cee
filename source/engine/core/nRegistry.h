#pragma once
// A settings store shaped as a tag tree: keys are colon paths
// ("ShadowMapping:PSSM:Split"), and every value set through the registry is
// announced to its listeners.

#include "core/Broadcaster.h"
#include "core/nMetaFile.h"
#include "core/nVariant.h"

enum nRegistryMessage : int32_t
{
    // A key was set; data points at an nString holding the key without ";".
    nRegistryMessageKeySet = 2,
    // A batch of key changes is complete: listeners apply what they noted.
    nRegistryMessageBatchComplete = 3,
};

class nRegistry;

class nRegistryListener
{
public:
    virtual int OnRegistryMessage(nRegistryMessage message, nRegistry* sender, void* data) = 0;
    virtual ~nRegistryListener() = default;
};

namespace Bv {
namespace Messaging {
template <>
struct ListenerTraits<nRegistryListener>
{
    static void Deliver(nRegistryListener* listener, const nRegistryMessage& message, nRegistry* const& sender, void* const& data)
    {
        listener->OnRegistryMessage(message, sender, data);
    }
};
} // namespace Messaging
} // namespace Bv

class nRegistry : public Bv::Messaging::Broadcaster<nRegistryMessage, nRegistryListener, nRegistry*, void*>, public nMetaFile
{
public:
    nRegistry() = default;
    ~nRegistry() override;

    // Makes sure the tag path exists; with a value, stores it and sends
    // message 2. Returns the final tag, or null.
    // An empty segment ("A::B") creates a level with an empty name, which the
    // lookup (it skips repeated ":") then cannot reach by the same path.
    nMetaTag* SetKey(const char* key, const nVariant* value);
    // Removes the tag at key with its subtree; no message is sent.
    bool RemoveKey(const char* key);
    float GetFloat(const char* key, float defaultValue) const;
    bool GetBool(const char* key, bool defaultValue) const;

    // Ends a batch of SetKey calls: sends message 3 so listeners apply the
    // changes they noted. Whoever sets a batch of keys calls it once.
    void SendBatchComplete();
    // Replaces the whole content with the document at path (one batch: a
    // single message 3 at the end, whether or not the load succeeded).
    bool LoadKeys(const char* path);
};
