#include "video/gpu_base/nDrawFrameList.h"
#include "video/gpu_base/nDrawLight.h"
#include "video/gpu_base/nGPURenderer.h"
#include "video/nIViewItem.h"

// The frame's list: submissions wait in it while it is open, and are
// replayed pass by pass, in the order they came, where the frame needs what
// was drawn. What a pass computes from the frame as it submits (the viewport,
// the view's matrices, the clipping to give back) is made current at once,
// as an immediate replay would have left it, and again by the replay.

namespace {

// Makes a one-record list of kind in arena and hands the record to fill;
// the list is empty when memory runs out.
nDrawRecordList OneRecord(nFrameArena& arena, nDrawRecordKind kind, nDrawRecord*& record)
{
    nDrawRecordList list(arena, 1);
    record = list.Append(kind);
    return list;
}

} // namespace

void nGPURenderer::SubmitRecords(const nDrawRecordList& records)
{
    if (!frameListOpen || (!records.IsEmpty() && records[0].kind == nDrawRecordKind::Triangles))
    {
        // Immediate triangles borrow their maker's arrays and matrices: they
        // draw now, after what waits.
        ExecuteFrameList();
        ReplayRecords(records);
        return;
    }
    for (const nDrawRecord& record : records)
    {
        if (record.kind != nDrawRecordKind::PassBegin)
            continue;
        const nDrawPassBegin& begin = record.PassBegin();
        if (begin.sets & nDrawPassBegin::SetsViewport)
            viewport = nRectF(begin.viewport[0], begin.viewport[1], begin.viewport[2], begin.viewport[3]);
        if (begin.sets & nDrawPassBegin::SetsClipping)
        {
            passClippingWaits = true;
            passClipping = begin.clipped ? nRectF(begin.clipping[0], begin.clipping[1], begin.clipping[2],
                                                  begin.clipping[3])
                                         : nRectF(-1.0f, -1.0f, -1.0f, -1.0f);
        }
    }
    frameList.AppendPass(records.begin(), records.GetCount());
}

const nDrawLight* nGPURenderer::CaptureLight(const nIRenderLight& light)
{
    // In the arena as the records are: whatever scope the pass made it in
    // ends after they were replayed.
    nDrawLight* drawn = frameArena.NewArray<nDrawLight>(1);
    if (drawn)
        drawn->Capture(light, viewItem ? viewItem->GetWorldMatrix() : cameraMatrix,
                       viewItem ? viewItem->GetInverseWorldMatrix() : inverseCameraMatrix);
    return drawn;
}

void nGPURenderer::BeginPass(const nDrawPassBegin& begin)
{
    nFrameArena::Scope scratch(frameArena);
    nDrawRecord* record = nullptr;
    const nDrawRecordList records = OneRecord(frameArena, nDrawRecordKind::PassBegin, record);
    if (!record)
    {
        // Out of memory the pass still begins, unrecorded, after what waits.
        ExecuteFrameList();
        BeginRecordPass(begin);
        return;
    }
    record->PassBegin() = begin;
    SubmitRecords(records);
}

void nGPURenderer::BeginStepMarker(const char* label, const nColor& color)
{
    nFrameArena::Scope scratch(frameArena);
    nDrawRecord* record = nullptr;
    const nDrawRecordList records = OneRecord(frameArena, nDrawRecordKind::Marker, record);
    if (!record)
    {
        // A marker is only a label: without memory it is left out.
        return;
    }
    nDrawMarkerPayload& marker = record->Marker();
    marker.label = label;
    marker.color[0] = color.r;
    marker.color[1] = color.g;
    marker.color[2] = color.b;
    marker.color[3] = color.a;
    SubmitRecords(records);
}

void nGPURenderer::EndStepMarker()
{
    nFrameArena::Scope scratch(frameArena);
    nDrawRecord* record = nullptr;
    const nDrawRecordList records = OneRecord(frameArena, nDrawRecordKind::Marker, record);
    if (!record)
        return;
    record->Marker().closes = true;
    SubmitRecords(records);
}

void nGPURenderer::GetPassClipping(nRectF& out)
{
    if (frameListOpen && passClippingWaits)
        out = passClipping;
    else
        GetClipping(out);
}

void nGPURenderer::UseView(nIViewItem* view)
{
    SetViewItem(view);
    ApplyView();
    if (!frameListOpen)
        return;
    nDrawViewPayload current;
    current.view = view;
    current.camera = cameraMatrix;
    current.inverseCamera = inverseCameraMatrix;
    current.projection = projectionMatrix;
    nFrameArena::Scope scratch(frameArena);
    nDrawRecord* record = nullptr;
    const nDrawRecordList records = OneRecord(frameArena, nDrawRecordKind::View, record);
    if (!record)
    {
        // Without memory the records after it would draw from the view
        // before: what waits goes now, under the views it was made for, and
        // the rest follows with this one current.
        ExecuteFrameList();
        ApplyViewRecord(current);
        return;
    }
    record->View() = current;
    SubmitRecords(records);
}

void nGPURenderer::ApplyViewRecord(const nDrawViewPayload& view)
{
    SetViewItem(view.view);
    cameraMatrix = view.camera;
    inverseCameraMatrix = view.inverseCamera;
    projectionMatrix = view.projection;
}

void nGPURenderer::OpenFrameList()
{
    if (frameListOpen)
        return;
    frameListOpen = true;
    // The records' payloads and what they point at stay until replayed.
    frameArena.Hold();
}

void nGPURenderer::CloseFrameList()
{
    if (!frameListOpen)
        return;
    ExecuteFrameList();
    frameListOpen = false;
    frameArena.Unhold();
}

void nGPURenderer::ExecuteFrameList()
{
    if (frameList.IsEmpty() || executingFrameList)
        return;
    executingFrameList = true;
    ReplayFrameList(frameList);
    executingFrameList = false;
    frameList.Clear();
    // The device's own clipping is what the records left.
    passClippingWaits = false;
}

void nGPURenderer::ReplayFrameList(const nDrawFrameList& list)
{
    list.ForEachPass([this](const nDrawRecord* records, uint32_t count) { ReplayPass(records, count); });
}
