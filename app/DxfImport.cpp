/*
 * Answers the page's request to import a DXF drawing. The request's "content" text goes through a
 * string stream to an importer, and the outcome is copied member by member into one JSON reply,
 * which the window passes to the page function setDxfSectionImportResult. The reply grows in
 * stages: the echoed indices come first, then the success flag and the diagnostics, and only a
 * successful import adds units and perimeter. All values in the reply have to use the reply's own
 * allocator, since it outlives the import result they are taken from.
 */
#include "app/DxfImport.h"

#include "VmUtil/Json.h"
#include "app/MainWindow.h"
#include "importers/dxf_import/DxfSectionImporter.h"

#include <sstream>
#include <string>
#include <utility>

namespace
{

// Makes a new library importer for each drawing, so the adapter itself keeps no state between
// calls.
class DefaultDxfSectionImporter final : public Kavro::IDxfSectionImporter
{
public:
    Kavro::dxf_import::DxfImportResult Import(std::istream& in) override
    {
        return Kavro::dxf_import::DxfSectionImporter().ImportFromStream(in);
    }
};

// Returns string literals only, because the reply keeps the pointer instead of copying the text.
const char* SeverityName(std::int32_t severity)
{
    switch (severity)
    {
    case Kavro::dxf_import::kDxfWarning:
        return "Warning";
    case Kavro::dxf_import::kDxfError:
        return "Error";
    default:
        return "Info";
    }
}

// Echoes an index so that the reply carries the same one as the request. A missing member or one
// that is not an int is left out without an error. `key` is stored by reference and must outlive
// the reply, which holds for the literals passed here.
void CopyIndex(const rapidjson::Value& request, const char* key, rapidjson::Document& reply)
{
    // RapidJSON asserts when FindMember is called on anything but an object.
    if (!request.IsObject())
        return;
    const auto member = request.FindMember(key);
    if (member != request.MemberEnd() && member->value.IsInt())
        reply.AddMember(rapidjson::StringRef(key), member->value.GetInt(), reply.GetAllocator());
}

} // namespace

namespace Kavro
{

std::shared_ptr<IDxfSectionImporter> MakeDefaultDxfSectionImporter()
{
    return std::make_shared<DefaultDxfSectionImporter>();
}

} // namespace Kavro

const char* DxfUnitName(Kavro::dxf_import::DxfUnit unit)
{
    using Kavro::dxf_import::DxfUnit;
    switch (unit)
    {
    case DxfUnit::Inches:
        return "in";
    case DxfUnit::Feet:
        return "ft";
    case DxfUnit::Centimetres:
        return "cm";
    case DxfUnit::Metres:
        return "m";
    default:
        return "mm";
    }
}

rapidjson::Document& BuildDxfImportReply(std::shared_ptr<Kavro::IDxfSectionImporter> importer,
                                         rapidjson::Document& reply,
                                         const rapidjson::Value& request)
{
    if (!importer)
        importer = Kavro::MakeDefaultDxfSectionImporter();
    reply.SetObject();
    auto& allocator = reply.GetAllocator();
    CopyIndex(request, "iSec", reply);
    CopyIndex(request, "iComp", reply);

    const rapidjson::Value* content = nullptr;
    if (request.IsObject())
    {
        const auto member = request.FindMember("content");
        if (member != request.MemberEnd() && member->value.IsString())
            content = &member->value;
    }
    rapidjson::Value diagnostics(rapidjson::kArrayType);
    // Only a missing or non-text "content" ends here, without the importer being called; an empty
    // text still goes to the importer.
    if (content == nullptr)
    {
        rapidjson::Value diagnostic(rapidjson::kObjectType);
        diagnostic.AddMember("severity", "Error", allocator);
        diagnostic.AddMember("message", "No DXF content was received.", allocator);
        diagnostic.AddMember("suggestion", "Select a valid DXF file and try again.", allocator);
        diagnostics.PushBack(diagnostic, allocator);
        reply.AddMember("success", false, allocator);
        reply.AddMember("diagnostics", diagnostics, allocator);
        return reply;
    }

    // The explicit length keeps the whole text even if it holds a null character.
    std::istringstream in(std::string(content->GetString(), content->GetStringLength()));
    const Kavro::dxf_import::DxfImportResult result = importer->Import(in);
    reply.AddMember("success", result.success, allocator);
    for (const Kavro::dxf_import::DxfDiagnostic& found : result.diagnostics)
    {
        rapidjson::Value diagnostic(rapidjson::kObjectType);
        diagnostic.AddMember("severity", rapidjson::StringRef(SeverityName(found.severity)),
                             allocator);
        diagnostic.AddMember("lineNumber", found.lineNumber, allocator);
        // These texts belong to `result`, which ends with this function, so unlike the severity
        // literal they are given the reply's allocator.
        diagnostic.AddMember("entityType", Kavro::Utf8ToRJ(found.entityType, allocator), allocator);
        diagnostic.AddMember("layer", Kavro::Utf8ToRJ(found.layer, allocator), allocator);
        diagnostic.AddMember("message", Kavro::Utf8ToRJ(found.message, allocator), allocator);
        diagnostic.AddMember("suggestion", Kavro::Utf8ToRJ(found.suggestion, allocator), allocator);
        diagnostics.PushBack(diagnostic, allocator);
    }
    // Added before the success test, so that warnings of a successful import reach the page too.
    reply.AddMember("diagnostics", diagnostics, allocator);
    if (!result.success)
        return reply;

    rapidjson::Value units(rapidjson::kObjectType);
    units.AddMember("sourceUnits", rapidjson::StringRef(DxfUnitName(result.sourceUnits)),
                    allocator);
    units.AddMember("importedUnits", rapidjson::StringRef(DxfUnitName(result.importedUnits)),
                    allocator);
    reply.AddMember("unitsInfo", units, allocator);
    // Becomes a list of pairs in the order of the outer boundary's vertices: [[x1, y1], [x2, y2],
    // ...].
    rapidjson::Value perimeter(rapidjson::kArrayType);
    for (const auto& vertex : result.geometry.outer.vertices)
    {
        rapidjson::Value point(rapidjson::kArrayType);
        point.PushBack(Kavro::Util::JSONUtility::JsonNumber(vertex.x), allocator);
        point.PushBack(Kavro::Util::JSONUtility::JsonNumber(vertex.y), allocator);
        perimeter.PushBack(point, allocator);
    }
    reply.AddMember("perimeter", perimeter, allocator);
    return reply;
}

// Sends the reply for failed imports as well as successful ones, so the page learns the outcome
// either way.
void CMainWindow::ImportDxfSection(const rapidjson::Value& request,
                                   std::shared_ptr<Kavro::IDxfSectionImporter> importer)
{
    rapidjson::Document reply;
    BuildDxfImportReply(std::move(importer), reply, request);
    m_browser.ExecuteJavaScript("setDxfSectionImportResult",
                                Kavro::Util::JSONUtility::GetJsonString(reply), true);
}
