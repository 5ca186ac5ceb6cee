#pragma once

#include "core/nList.h"
#include "scene/ace/nACECommand.h"

class nACEManager;

// Runs a timed command list: one group of side-by-side commands at a time,
// at most one group per step. Kinds that can run a list derive from it and
// override Execute for their command set, passing every other code down.
class nACEUnit
{
public:
    using CommandList = nList<nACECommand>;
    using Node = CommandList::Node;

    nACEUnit() = default;
    virtual ~nACEUnit() = default;
    nACEUnit(const nACEUnit&) = delete;
    nACEUnit& operator=(const nACEUnit&) = delete;

    // Performs one command for slice seconds (at most its remaining time).
    // The base handles the list control codes; false for a null command or
    // a zero slice.
    virtual bool Execute(nACECommand* command, float slice);

    // One step of the list: the current group runs for dt. A step of zero or
    // less (or not a number) changes nothing: a negative slice would push
    // the remaining times up and the group would never end.
    void Update(float dt);
    // Empties the list; the unit is finished.
    void Clear();
    bool IsDone() const { return m_finished; }
    // One log line per entry, group ends included.
    void Dump() const;

    const CommandList& GetCommands() const { return m_commands; }
    // First entry of the group that runs next, or null.
    const Node* GetCurrent() const { return m_current; }
    const Node* GetLoopTarget() const { return m_loopTarget; }

private:
    // The compiler fills the list and starts it.
    friend class nACEManager;

    // Puts every entry from the loop target up to (not including) stop back
    // to its full duration; a null stop rearms to the end of the list.
    void Rearm(Node* stop);

    bool m_finished = true;
    CommandList m_commands;
    Node* m_current = nullptr;    // a node of m_commands, or null
    Node* m_loopTarget = nullptr; // a node of m_commands, or null until a "loop" runs
};
