/*
 * Turns the script VM's failure reports for the viewer's session into popups on that viewer.
 * Compiler errors and runtime exceptions are also written to the error log, and a runtime
 * exception's text gets the VM's call stack appended. Null texts from the VM are shown as empty.
 */
#include "viewer/ViewerEventHookTable.h"

#include "core/Log.h"
#include "core/nAutoList.h"
#include "viewer/LogPopupSink.h"
#include "viewer/ViewerBase.h"

namespace Bv {

namespace {

// Gives Format and the log stream an empty string instead of a null pointer, since %s and stream
// output on null are not defined.
const char* Text(const char* text)
{
    return text ? text : "";
}

} // namespace

void ViewerEventHookTable::OnVMKilled(const char* description)
{
    nString text = nString::Format("The script VM was killed:\n\n%s", Text(description));
    // A killed VM is shown as a warning popup only; unlike the two handlers below, it writes no
    // log line here.
    m_viewer->ShowLogPopup(LogPopupSink::TypeWarning, text.GetText());
}

void ViewerEventHookTable::OnCompilerError(const char* description, const char* source, int32_t line)
{
    nString text = nString::Format("Script compiler error.\n\nSource: %s\nLine: %d\n\n%s", Text(source), line,
                                   Text(description));
    // The popup may be off (headless runs): the log always has it.
    Bv::Log::Error(*Log::Global()->current)
        << "Script compiler error in '" << Text(source) << "' line " << line << ": " << Text(description) << "\n";
    m_viewer->ShowLogPopup(LogPopupSink::TypeInfo, text.GetText());
}

void ViewerEventHookTable::OnRuntimeException(const char* description)
{
    nString text = nString::Format("Script runtime exception:\n\n%s", Text(description));
    text.Append("\n\nCallstack:\n\n");
    // The list stays empty when the session has no VM, so the text ends with a bare "Callstack:"
    // heading.
    nAutoList<nScriptVM::CallStackEntry*> stack;
    if (m_viewer->session.scriptVM)
        m_viewer->session.scriptVM->GetCallStack(stack);
    for (nScriptVM::CallStackEntry* entry : stack)
    {
        // Null entries are skipped rather than ending the listing.
        if (entry)
            text.Append(nString::Format("    - %s() (line %d) in \"%s\"\n", Text(entry->function.GetText()), entry->line,
                                        Text(entry->source.GetText())));
    }
    Log::Error() << "Squirrel Compiler Error: '" << text << "'\n";
    m_viewer->ShowLogPopup(LogPopupSink::TypeInfo, text.GetText());
}

} // namespace Bv
