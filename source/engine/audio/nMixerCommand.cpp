#include "audio/nMixerCommand.h"

#include <new>

void nMixerCommand::AnswerInt(int32_t value)
{
    if (!reply)
        return;
    nMixerVariant* variant = new (std::nothrow) nMixerVariant();
    if (variant)
        variant->intValue = value;
    reply->Answer(variant);
    reply = nullptr;
}

void nMixerCommand::AnswerFloat(float value)
{
    if (!reply)
        return;
    nMixerVariant* variant = new (std::nothrow) nMixerVariant();
    if (variant)
        variant->floatValue = value;
    reply->Answer(variant);
    reply = nullptr;
}

void nMixerCommand::AnswerSlot(nMixerDataSlot* slot)
{
    if (!reply)
    {
        delete slot;
        return;
    }
    nMixerVariant* variant = new (std::nothrow) nMixerVariant();
    if (variant)
        variant->slot = slot;
    else
        delete slot;
    reply->Answer(variant);
    reply = nullptr;
}
