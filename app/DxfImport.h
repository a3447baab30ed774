#pragma once

// The main window's DXF import: the page sends the text of a DXF drawing, the logic library's
// importer reads it, and the page gets one reply with the outcome, every diagnostic, the units
// and the outer boundary. The section itself is left alone: the page builds it from the reply.

#include "importers/dxf_import/DxfImportResult.h"

#include <rapidjson/document.h>

#include <istream>
#include <memory>

namespace Kavro
{

/// What the window asks of a DXF section importer; tests put their own in its place.
class IDxfSectionImporter
{
public:
    virtual ~IDxfSectionImporter() = default;
    /// Reads a whole drawing; problems come back as diagnostics, never as exceptions.
    virtual dxf_import::DxfImportResult Import(std::istream& in) = 0;
};

/// The importer of the logic library.
std::shared_ptr<IDxfSectionImporter> MakeDefaultDxfSectionImporter();

} // namespace Kavro

/// The page's name of a drawing unit: 1 "in", 2 "ft", 5 "cm", 6 "m", any other "mm".
const char* DxfUnitName(Kavro::dxf_import::DxfUnit unit);

/// Fills `reply` (made an empty object first) with the answer to the "_importDxfSection" request
/// `request`, read with `importer` (null: the logic library's). Answers `reply`.
rapidjson::Document& BuildDxfImportReply(std::shared_ptr<Kavro::IDxfSectionImporter> importer,
                                         rapidjson::Document& reply,
                                         const rapidjson::Value& request);
