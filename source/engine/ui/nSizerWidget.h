#pragma once

#include "ui/nWidget.h"

// Shares its rectangle among its children along one axis, by weight.
class nSizerWidget : public nWidget
{
public:
    void Invalidate() override;
    void UpdateLayout() override;
    tVector2<float> GetWeight() const override;
    void Draw(nPicture& picture, const nRect& cell) override;

protected:
    nSizerWidget(int32_t id, Kind kind) : nWidget(id, kind) {}
    bool IsHorizontal() const { return kind == KindHSizer; }
};

class nHSizerWidget : public nSizerWidget
{
public:
    explicit nHSizerWidget(int32_t id) : nSizerWidget(id, KindHSizer) {}
};

class nVSizerWidget : public nSizerWidget
{
public:
    explicit nVSizerWidget(int32_t id) : nSizerWidget(id, KindVSizer) {}
};

// Takes a share of a sizer's space and paints nothing.
class nSpacerWidget : public nWidget
{
public:
    explicit nSpacerWidget(int32_t id) : nWidget(id, KindSpacer)
    {
        weightX = 0.5f;
        weightY = 0.5f;
    }
};
