#include "scene/ace/nACEUnit.h"

#include "core/Log.h"

bool nACEUnit::Execute(nACECommand* command, float slice)
{
    if (!command || slice == 0.0f)
        return false;
    if (command->Is(nACEBuiltin::Next))
    {
        command->remaining = 0.0f;
        m_current = m_loopTarget;
    }
    else if (command->Is(nACEBuiltin::Loop))
    {
        command->remaining = 0.0f;
        m_loopTarget = m_current;
    }
    else if (command->Is(nACEBuiltin::GroupEnd))
    {
        Bv::Log::Warning() << "ACE unit is executing exec opcode (?!).\n";
    }
    return true;
}

void nACEUnit::Update(float dt)
{
    if (!m_current)
        m_finished = true;
    if (m_finished || !(dt > 0.0f))
        return;

    bool unfinished = false;
    bool jumped = false;
    bool groupHasLoop = false;
    Node* node = m_current;
    for (; node && !node->value.Is(nACEBuiltin::GroupEnd); node = node->next)
    {
        nACECommand& command = node->value;
        groupHasLoop = groupHasLoop || command.Is(nACEBuiltin::Loop);
        if (command.remaining <= nACECommand::kDoneThreshold)
            continue;
        float slice = command.remaining;
        if (dt < slice)
        {
            slice = dt;
            unfinished = true;
        }
        Execute(&command, slice);
        jumped = jumped || command.Is(nACEBuiltin::Next);
        command.remaining -= slice;
    }
    // node is the group end, or null when the last group has none.
    Node* afterGroup = node ? node->next : nullptr;

    if (jumped)
    {
        // Without a loop target there is nothing to go back to, and a loop
        // marked in the group that jumps would repeat that group for ever
        // without moving on: either way the list ends here.
        if (!m_loopTarget || groupHasLoop)
        {
            m_current = nullptr;
            return;
        }
        Rearm(afterGroup);
        m_current = m_loopTarget;
        return;
    }
    if (unfinished)
        return;
    m_current = afterGroup;
}

void nACEUnit::Rearm(Node* stop)
{
    for (Node* node = m_loopTarget; node && node != stop; node = node->next)
        node->value.remaining = node->value.duration;
}

void nACEUnit::Clear()
{
    m_commands.Clear();
    m_current = nullptr;
    m_loopTarget = nullptr;
    m_finished = true;
}

void nACEUnit::Dump() const
{
    Bv::Log& log = Bv::Log::Out();
    for (const Node* node = m_commands.GetHead(); node; node = node->next)
    {
        const nACECommand& c = node->value;
        log << "Command [" << c.code << "] : " << c.duration << "s, parm = {" << c.parameters[0] << ", "
            << c.parameters[1] << ", " << c.parameters[2] << "}.\n";
    }
}
