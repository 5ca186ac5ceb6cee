/*
 * Exposes the platform singleton to scripts as free natives. Each native fetches the singleton
 * through Host, forwards its arguments and turns the platform's answer into a script value or a
 * failure. The billing natives share one failure message when the platform has no billing service.
 * The analytics natives instead do nothing in that case. RegisterPlatformBindings installs the
 * whole table into a VM in one call.
 */
#include "script/api/PlatformBindings.h"

#include "core/nString.h"
#include "platform/Platform.h"
#include "script/NativeFunction.h"

namespace {

// Fetched anew on every call, so each native reaches whatever Platform::Get returns at that
// moment.
Bv::Platform* Host()
{
    return Bv::Platform::Get();
}

// Shared by the three billing natives, so a script sees the same text whichever one it called
// without a service.
constexpr const char* kNoBilling = "No billing system on this platform.";

bool PlatformOpenURL(const char* url)
{
    return Host()->OpenURL(url);
}

bool PlatformSendToBackground(bool flag)
{
    return Host()->SendToBackground(flag);
}

// A failed lookup becomes a script error rather than an empty string; the second argument to
// GetUserPath is passed as 0.
NativeResult<nString> PlatformGetUserPath()
{
    nString path;
    if (!Host()->GetUserPath(path, 0))
        return NativeFail("Failed to get user path.");
    return path;
}

void PlatformOpenAppPage()
{
    Host()->OpenAppPage();
}

// The billing natives share this shape: a missing service is a script error; otherwise the request
// is forwarded and nothing is read back.
NativeResult<void> PlatformBillingConfirmEvent(const char* event)
{
    Bv::BillingService* billing = Host()->GetBillingService();
    if (!billing)
        return NativeFail(kNoBilling);
    billing->ConfirmEvent(event);
    return {};
}

NativeResult<void> PlatformBillingRestorePurchases()
{
    Bv::BillingService* billing = Host()->GetBillingService();
    if (!billing)
        return NativeFail(kNoBilling);
    billing->RestorePurchases();
    return {};
}

NativeResult<void> PlatformBillingRequestPurchase(const char* product)
{
    Bv::BillingService* billing = Host()->GetBillingService();
    if (!billing)
        return NativeFail(kNoBilling);
    billing->RequestPurchase(product);
    return {};
}

// Lets a script test for billing before calling the natives that would fail without it.
bool PlatformBillingIsSupported()
{
    return Host()->GetBillingService() != nullptr;
}

// GetLocale's result is not checked; the script gets the string as the call left it.
nString PlatformGetLocale()
{
    nString locale;
    Host()->GetLocale(locale);
    return locale;
}

// Unlike billing, a missing analytics service is silent: the event is dropped and the script sees
// no error.
void PlatformAnalyticsLogEvent(const char* text)
{
    if (Bv::AnalyticsService* analytics = Host()->GetAnalyticsService())
        analytics->LogEvent(text);
}

// Same rule as the event log: with no analytics service the placement is ignored.
void PlatformAnalyticsServeFullscreenAd(const char* placement)
{
    if (Bv::AnalyticsService* analytics = Host()->GetAnalyticsService())
        analytics->ServeFullscreenAd(placement);
}

// As with the locale, the platform's answer is not checked and the string is returned as filled.
nString PlatformGetDeviceName()
{
    nString name;
    Host()->GetDeviceName(name);
    return name;
}

// The device name is registered twice, the second row replacing the first
// with the same native.
const NativeFunctionRow kNatives[] = {
    Native<PlatformOpenURL>("PlatformOpenURL", ".s"),
    Native<PlatformSendToBackground>("PlatformSendToBackground", ".b"),
    Native<PlatformGetUserPath>("PlatformGetUserPath", "."),
    Native<PlatformOpenAppPage>("PlatformOpenAppPage", "."),
    Native<PlatformBillingConfirmEvent>("PlatformBillingConfirmEvent", ".s"),
    Native<PlatformBillingRestorePurchases>("PlatformBillingRestorePurchases", "."),
    Native<PlatformBillingRequestPurchase>("PlatformBillingRequestPurchase", ".s"),
    Native<PlatformBillingIsSupported>("PlatformBillingIsSupported", "."),
    Native<PlatformGetLocale>("PlatformGetLocale", "."),
    Native<PlatformAnalyticsLogEvent>("PlatformAnalyticsLogEvent", ".s"),
    Native<PlatformAnalyticsServeFullscreenAd>("PlatformAnalyticsServeFullscreenAd", ".s"),
    Native<PlatformGetDeviceName>("PlatformGetDeviceName", "."),
    Native<PlatformGetDeviceName>("PlatformGetDeviceName", "."),
};

} // namespace

// Installs every row of the table into the given VM.
void RegisterPlatformBindings(HSQUIRRELVM vm)
{
    RegisterNatives(vm, kNatives);
}
