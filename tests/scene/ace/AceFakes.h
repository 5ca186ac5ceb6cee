/*
 * Each fake overrides Execute to offer a command first to its set's static executor. When that
 * executor declines, it falls back on nACEUnit::Execute, which runs nop, loop, next and every
 * declined code. The targets' getters and setters read and write public fields, so tests set start
 * values and read results directly. RecordingUnit instead logs what reaches Execute, and its Step
 * and Steps helpers turn that log into one trace per Update.
 */
#pragma once
// Units for the command-list tests: a unit that records what it executes,
// and items, sprites and 2D scenes that run the two command sets.

#include <cstdio>
#include <string>

#include "core/nVector.h"
#include "core/tVector2.h"
#include "scene/ace/nACEUnit.h"
#include "scene/ace/nIACEFadeTarget.h"
#include "scene/ace/nIACEItemTarget.h"
#include "scene/ace/nIACESpriteTarget.h"
#include "scene/ace/nItemACEManager.h"
#include "scene/ace/nUIACEManager.h"

// Writes "code:slice" for every command that reaches Execute during one
// step, the built-ins by name.
class RecordingUnit : public nACEUnit
{
public:
    // Logs before delegating, so a command is listed even when the base unit does nothing with it.
    // Several commands run in one step join with commas.
    bool Execute(nACECommand* command, float slice) override
    {
        if (command)
        {
            if (!step.empty())
                step += ",";
            step += Name(command->code) + ":" + Number(slice);
        }
        return nACEUnit::Execute(command, slice);
    }

    // Runs one step; returns what ran, "done" when nothing ran and the list
    // is over, "-" when nothing ran otherwise.
    std::string Step(float dt)
    {
        step.clear();
        Update(dt);
        if (!step.empty())
            return step;
        return IsDone() ? "done" : "-";
    }

    // Runs count steps of the same length and joins their traces with " | ".
    std::string Steps(float dt, int count)
    {
        std::string trace;
        for (int i = 0; i < count; ++i)
            trace += (i ? " | " : "") + Step(dt);
        return trace;
    }

    // %g keeps traces short: 0.001 prints as 0.001, -3e2 as -300 and 1.0 as 1.
    static std::string Number(float value)
    {
        char text[32];
        std::snprintf(text, sizeof(text), "%g", double(value));
        return text;
    }

    // Filled by Execute and cleared at the start of each Step.
    std::string step;

private:
    // Names the four negative codes; any other code prints as "#" followed by its number.
    static std::string Name(int code)
    {
        switch (code)
        {
        case -1: return "nop";
        case -2: return "end";
        case -3: return "loop";
        case -4: return "next";
        default: return "#" + std::to_string(code);
        }
    }
};

// An item as the scene would give it: the item command set first, then the
// list control codes.
class FakeAceItem : public nACEUnit, public nIACEItemTarget
{
public:
    bool Execute(nACECommand* command, float slice) override
    {
        // The null check comes first because the item executor takes a reference; the base unit
        // still receives the null.
        if (command && nItemACEManager::Execute(*this, *command, slice))
            return true;
        return nACEUnit::Execute(command, slice);
    }

    nVector GetACEPosition() const override { return position; }
    void SetACEPosition(const nVector& v) override { position = v; ++localChanges; }
    nVector GetACEOffset() const override { return offset; }
    void SetACEOffset(const nVector& v) override { offset = v; ++localChanges; }
    nVector GetACEScale() const override { return scale; }
    void SetACEScale(const nVector& v) override { scale = v; ++localChanges; }
    nVector GetACERotation() const override { return rotation; }
    void SetACERotation(const nVector& v) override { rotation = v; ++localChanges; ++rotationChanges; }
    float GetACEOpacity() const override { return opacity; }
    void SetACEOpacity(float v) override { opacity = v; }

    nVector position{0, 0, 0};
    nVector offset{0, 0, 0};
    nVector scale{1, 1, 1};
    nVector rotation{0, 0, 0};
    float opacity = 1.0f;
    // localChanges counts writes to position, offset, scale and rotation, and rotationChanges
    // counts only rotation writes. Opacity writes count in neither, which the tests rely on.
    int localChanges = 0;
    int rotationChanges = 0;
};

class FakeSprite : public nACEUnit, public nIACESpriteTarget
{
public:
    bool Execute(nACECommand* command, float slice) override
    {
        // Only sprite commands are tried here, so globalfade falls to the base unit, which lets
        // its time pass without effect.
        if (command && nUIACEManager::ExecuteOnSprite(*this, *command, slice))
            return true;
        return nACEUnit::Execute(command, slice);
    }

    float GetACEOpacity() const override { return opacity; }
    void SetACEOpacity(float v) override { opacity = v; }
    tVector2<float> GetACEPosition() const override { return position; }
    void SetACEPosition(const tVector2<float>& v) override { position = v; }
    tVector2<float> GetACEScale() const override { return scale; }
    void SetACEScale(const tVector2<float>& v) override { scale = v; }
    float GetACEAngle() const override { return angle; }
    void SetACEAngle(float v) override { angle = v; }
    void SetACEVisible(bool v) override { visible = v; }

    float opacity = 1.0f;
    tVector2<float> position{0, 0};
    tVector2<float> scale{1, 1};
    float angle = 0.0f;
    // Tests that check show set this to false first, since it starts true.
    bool visible = true;
};

class FakeUIScene : public nACEUnit, public nIACEFadeTarget
{
public:
    bool Execute(nACECommand* command, float slice) override
    {
        // Only the scene executor is tried, so show falls to the base unit and takes its full
        // duration.
        if (command && nUIACEManager::ExecuteOnScene(*this, *command, slice))
            return true;
        return nACEUnit::Execute(command, slice);
    }

    float GetACEGlobalFade() const override { return fade; }
    void SetACEGlobalFade(float v) override { fade = v; }

    // The fade starts at 0, so "globalfade 1, 1" fades fully in.
    float fade = 0.0f;
};
