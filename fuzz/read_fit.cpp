// The .fit reader: any bytes are either refused with a reason and the document untouched,
// or read; what is read writes a text that reads back to the same text.

#include "document/FitFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ornel::TFitDocument document;
    document.TitleX = "before";
    std::string problem;
    if (!ornel::ReadFitText(text, document, problem)) {
        if (problem.empty() || document.TitleX != "before" || !document.Approximations.empty())
            std::abort();
        return 0;
    }
    const std::string written = ornel::WriteFitText(document);
    ornel::TFitDocument again;
    if (!ornel::ReadFitText(written, again, problem) || ornel::WriteFitText(again) != written)
        std::abort();
    return 0;
}
