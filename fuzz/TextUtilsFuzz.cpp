// libFuzzer target for the text helpers that read command lines, NML values
// and paths: number parsing, UTF-8 walking, path normalising, patterns and
// table replacement. The input is split at "\x01" into a subject text and up
// to three more texts used as patterns and replacement tables.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/nArray.h"
#include "core/nList.h"
#include "core/nString.h"
#include "core/TextUtils.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < size; ++i)
    {
        if (data[i] == 1 && parts.size() < 4)
            parts.emplace_back();
        else
            parts.back().push_back(char(data[i]));
    }
    parts.resize(4);
    const std::string& subject = parts[0];
    const char* text = subject.c_str();

    // A finite number text may overflow to infinity but never reads as NaN.
    const float value = ParseFloat(text, true);
    Check(!std::isnan(value));
    ParseFloat(text, false, text + subject.size() / 2);
    ParseInt(text);
    ParseHex(text);

    // Every walker stops at the terminator, whatever the bytes before it.
    const char* end = text + TextLength(text);
    int points = 0;
    for (const char* p = text; *p; p += Utf8SequenceLength(p))
    {
        Check(p < end);
        ++points;
    }
    nString string(text);
    nArray<unsigned short> wide = string.ToUtf16();
    if (string.HasText())
        Check(wide.GetCount() == uint32_t(points) + 1);
    nString back = nString::FromUtf16(wide.GetData());

    nString path(text);
    if (path.NormalizePath())
        Check(path.GetLength() <= int(TextLength(text)));
    path.GetFileName();
    path.GetFolder();
    path.GetBaseName();
    path.GetExtension();
    path.GetWithExtension(parts[3].c_str());

    const char* matchEnd = nullptr;
    if (const char* start = FindPattern(text, parts[1].c_str(), &matchEnd))
        Check(start >= text && matchEnd >= start && matchEnd <= end);
    nString replaced = nString::ReplacePattern(text, parts[1].c_str(), [&](const char*, nList<nString>&) {
        return nString(parts[2].c_str());
    });

    const char* from[] = {parts[1].c_str(), parts[2].c_str(), nullptr};
    const char* to[] = {parts[3].c_str(), "", nullptr};
    nString table(text);
    table.ReplaceAll(from, to, (size & 1) != 0);
    table.ConvertLineEndings(int(size % 3));
    return 0;
}
