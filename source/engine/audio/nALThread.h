#pragma once
// The thread that owns the OpenAL device: 64 sources are the mixer's
// channels 0 to 63. It runs the threaded mixer's commands, loads samples
// and keeps streams fed. No other thread calls OpenAL.

#include <cstdint>
#include <memory>
#include <vector>

#include "audio/nMixerWorker.h"

namespace Bv {
namespace IO {
class FileSystem;
}
} // namespace Bv

class nALMixerData;
class nALStream;
struct ALCdevice_struct;
struct ALCcontext_struct;

class nALThread : public nMixerWorker
{
public:
    static constexpr int32_t kChannelCount = 64;

    // Reads sounds through the file system given to SetFileSystem.
    nALThread();
    ~nALThread() override;

    // The file system every OpenAL worker made afterwards reads from (the
    // program's); null leaves workers unable to load anything.
    static void SetFileSystem(Bv::IO::FileSystem* files);
    static Bv::IO::FileSystem* GetFileSystem();

    bool HasEAX() const { return hasEAX; }

protected:
    bool OpenDevice() override;
    void CloseDevice() override;
    void UpdateStreams() override;
    void Execute(nMixerCommand& command) override;

private:
    nALMixerData* UploadSample(const char* path);
    void LoadSound(nMixerCommand& command);
    // Runs a command on one channel; false for a code that is none.
    bool ExecuteOnChannel(nMixerCommand& command);
    void StartSound(nMixerCommand& command);
    void StartStream(nMixerCommand& command);
    void FreeSound(nMixerCommand& command);
    // Source states are read only for channels 0 to 63.
    static bool IsChannel(int32_t channel) { return channel >= 0 && channel < kChannelCount; }
    nALStream* FindStream(int32_t channel);
    bool IsFree(int32_t channel);
    void ResetSource(int32_t channel);
    // The first channel neither locked, streaming nor playing, reset; -1.
    int32_t FindFreeChannel();
    // For a start on any channel: a free one, else the first unlocked one,
    // stopped; -1 when every channel is locked.
    int32_t TakeChannel();
    // Removes the channel's streams and stops its source.
    void StopChannel(int32_t channel);

    Bv::IO::FileSystem* files; // the program's, borrowed
    struct DeviceCloser
    {
        void operator()(ALCdevice_struct* openDevice) const;
    };
    struct ContextDestroyer
    {
        void operator()(ALCcontext_struct* openContext) const;
    };

    // Closed when the thread closes OpenAL. The context is declared after
    // the device so that it also goes first when the members do.
    std::unique_ptr<ALCdevice_struct, DeviceCloser> device;
    std::unique_ptr<ALCcontext_struct, ContextDestroyer> context;
    bool hasEAX = false;
    bool hasSources = false;
    uint32_t sources[kChannelCount] = {};
    uint8_t reserved[kChannelCount] = {};
    std::vector<std::unique_ptr<nALStream>> streams;
};
