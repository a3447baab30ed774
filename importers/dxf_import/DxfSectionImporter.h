#pragma once

#include "PxExport.h"
#include "importers/dxf_import/DxfImportResult.h"

#include <filesystem>
#include <istream>

namespace Kavro::dxf_import
{

/// Turns the text of an ASCII DXF drawing of one cross-section into a section in millimetres.
/// Layers say what each shape is: OUTER (or 0) the one closed outline, HOLES hole polylines and
/// circles, REBAR bar circles, IGNORE what to leave out. Bad drawing content never throws: every
/// problem becomes a diagnostic, and the import succeeds exactly when none is an Error. An
/// entity on IGNORE or on an unknown layer that cannot be read gives a Warning, not an Error.
/// Holds no data; calls are independent and may run on any thread.
class PELLIXLOGIC_API DxfSectionImporter
{
public:
    /// Reads `in` line by line up to its end or the EOF tag; the stream is left where reading
    /// stopped. Units come from $INSUNITS (inches, feet, mm, cm, m); missing, unitless or other
    /// codes are taken as millimetres with a Warning. Throws only std::bad_alloc.
    DxfImportResult ImportFromStream(std::istream& in) const;

    /// Imports a file on disk. A missing file or one that cannot be opened (a folder, no
    /// permission) gives a result with one Error. Throws std::filesystem::filesystem_error when
    /// the existence test itself fails.
    DxfImportResult ImportFromFile(const std::filesystem::path& path) const;
};

} // namespace Kavro::dxf_import
