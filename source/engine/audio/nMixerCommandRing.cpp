#include "audio/nMixerCommandRing.h"

#include "audio/nMixerCommand.h"
#include "platform/SpinWait.h"

nMixerCommandRing::~nMixerCommandRing()
{
    while (nMixerCommand* left = Take())
    {
        left->AnswerNone();
        delete left;
    }
}

bool nMixerCommandRing::TryPost(nMixerCommand* command)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_count >= kCapacity)
        return false;
    m_commands[m_write] = command;
    m_write = (m_write + 1) % kCapacity;
    ++m_count;
    return true;
}

void nMixerCommandRing::Post(nMixerCommand* command)
{
    Bv::Threading::SpinWait spin;
    while (!TryPost(command))
        spin.Once();
    m_posted.Set();
}

nMixerCommand* nMixerCommandRing::Take()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_count == 0)
        return nullptr;
    nMixerCommand* command = m_commands[m_read];
    m_commands[m_read] = nullptr;
    m_read = (m_read + 1) % kCapacity;
    --m_count;
    return command;
}

int32_t nMixerCommandRing::GetCount()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_count;
}
