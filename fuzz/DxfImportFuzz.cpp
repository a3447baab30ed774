// Feeds arbitrary bytes to the DXF section importer as the text the page would send. The
// importer must end every input with a result: no exception, crash, hang or unbounded memory,
// and success only without an Error among the diagnostics.
//
// Build: cmake --preset fuzz && cmake --build --preset fuzz
// Run:   build/fuzz/fuzz/dxf_import_fuzz -max_len=65536 build/fuzz/corpus/dxf_import \
//            fuzz/corpus/dxf_import tests/data/dxf

#include "importers/dxf_import/DxfSectionImporter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Kavro::dxf_import;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    const DxfImportResult result = DxfSectionImporter().ImportFromStream(in);

    bool anyError = false;
    for (const DxfDiagnostic& diagnostic : result.diagnostics)
    {
        if (diagnostic.severity < 0 || diagnostic.severity > 2)
        {
            std::abort();
        }
        anyError = anyError || diagnostic.severity == 2;
    }
    if (result.success == anyError || result.importedUnits != DxfUnit::Millimetres)
    {
        std::abort();
    }
    if (!result.success && !result.geometry.outer.vertices.empty())
    {
        std::abort();
    }
    return 0;
}
