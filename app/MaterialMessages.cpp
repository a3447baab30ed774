/*
 * Pushes material data from the application's data object to the embedded page by building a
 * rapidjson document, turning it into text and passing it to a named JavaScript function. Page
 * requests enter through the two handlers at the end, which ignore their arguments and call the
 * matching sender. Senders that read the model first ask for the UI object and return silently
 * when there is none. Senders also chain: a full material list is followed by the code strings,
 * and a single grade by the used materials and then by the sections that use it.
 */
#include "app/MainWindow.h"
#include "app/PellixUI.h"
#include "app/ShellHelpers.h"

#include "VmData/CConcCodeData.h"
#include "VmUtil/Json.h"
#include "VmUtil/MatType.h"
#include "VmUtil/StringConv.h"
#include "win32/Log.h"

#include <rapidjson/document.h>

#include <array>
#include <memory>
#include <string>

namespace
{

using Kavro::MatType;
using Kavro::Data::Design::CConcCodeData;

using Pellix::KindName;

/// A grade the user made: neither one of the code's names nor at one of its standard places.
bool IsUserDefinedGrade(const CConcCodeData& code, MatType type, int index,
                        const KavroString<wchar_t>& name)
{
    // Both tests must pass, so a renamed standard grade and an added grade carrying a code name
    // both count as standard. With 10 concrete grades in the code, index 10 under an unknown name
    // is user defined, while index 9 is not, whatever its name. Kinds without a case here, such as
    // tendons, are reported as not user defined.
    switch (type)
    {
    case Kavro::MAT_CONCRETE:
        return !code.IsConcGradeName(name) && index >= code.NumConcGrades();
    case Kavro::MAT_REINFORCEMENT:
        return !code.IsRebarGradeName(name) && index >= code.NumRebarGrades();
    case Kavro::MAT_STEEL:
        return !code.IsSteelGradeName(name) && index >= code.NumSteelGrades();
    case Kavro::MAT_FRP:
        return !code.IsFrpGradeName(name) && index >= code.NumFrpGrades();
    default:
        return false;
    }
}

/// The grade/type pair as the page names it: {"material", "iGrade"}.
rapidjson::Value GradeReference(const std::pair<MatType, int>& grade,
                                rapidjson::Document::AllocatorType& allocator)
{
    rapidjson::Value json(rapidjson::kObjectType);
    // KindName's text is copied into the allocator, so the value does not depend on the string
    // used to build it. The result must not outlive that allocator.
    json.AddMember("material", rapidjson::Value(KindName(grade.first).c_str(), allocator),
                   allocator);
    json.AddMember("iGrade", grade.second, allocator);
    return json;
}

} // namespace

void CMainWindow::SendMaterials()
{
    CPellixUI* ui = GetPellixUI();
    if (ui == nullptr)
        return;
    rapidjson::Document document(rapidjson::kObjectType);
    auto& allocator = document.GetAllocator();
    // The list is built with the document's own allocator because AddMember moves the value in
    // rather than copying it, so both must share one memory pool.
    document.AddMember("materials", ui->m_pellixApp.pData()->materialsToJson(allocator), allocator);
    m_browser.ExecuteJavaScript("setMaterialsfromPellix",
                                Kavro::Util::JSONUtility::GetJsonString(document), true);
    SendCodeStrings();
}

void CMainWindow::SendUsedMaterials()
{
    CPellixUI* ui = GetPellixUI();
    if (ui == nullptr)
        return;
    rapidjson::Document document(rapidjson::kObjectType);
    auto& allocator = document.GetAllocator();
    document.AddMember("usedMaterials",
                       ui->m_pellixApp.pData()->UsedOrModifiedMaterialsToJson(allocator),
                       allocator);
    m_browser.ExecuteJavaScript("setUsedMaterialsfromPellix",
                                Kavro::Util::JSONUtility::GetJsonString(document), true);
}

void CMainWindow::SendCodeStrings()
{
    CPellixUI* ui = GetPellixUI();
    if (ui == nullptr)
        return;
    struct Kind
    {
        const char* key;
        int type;
    };
    // Pairs each key the page reads with the material type whose strings go under it. The table is
    // static and holds literals, which lets the loop below reference the keys without copying
    // them.
    static constexpr std::array<Kind, 6> kKinds{{{"concrete", Kavro::MAT_CONCRETE},
                                                 {"steel", Kavro::MAT_STEEL},
                                                 {"reinforcement", Kavro::MAT_REINFORCEMENT},
                                                 {"tendon", Kavro::MAT_REBAR_TENDON},
                                                 {"frpbar", Kavro::MAT_REBAR_FRP},
                                                 {"frp", Kavro::MAT_FRP}}};
    const std::shared_ptr<CConcCodeData> code = ui->m_pellixApp.pData()->CodePointer();
    rapidjson::Document document(rapidjson::kObjectType);
    auto& allocator = document.GetAllocator();
    for (const Kind& kind : kKinds)
    {
        const std::string text = Kavro::to_string(code->CodeMatStrings(kind.type));
        // The key is stored by reference, but the text is copied because it belongs to a string
        // that dies at the end of each pass.
        document.AddMember(rapidjson::StringRef(kind.key), rapidjson::Value(text.c_str(), allocator),
                           allocator);
    }
    m_browser.ExecuteJavaScript("setCodeStrings", Kavro::Util::JSONUtility::GetJsonString(document),
                                true);
}

// Sends one grade and then refreshes what depends on it. A missing UI or a negative index sends
// nothing at all. Types that IsGradeType rejects get a short message with only active, material
// and iGrade.
void CMainWindow::SendMaterialGrade(MatType type, int index)
{
    CPellixUI* ui = GetPellixUI();
    if (ui == nullptr || index < 0)
        return;
    const Kavro::Data::CPellixData& data = *ui->m_pellixApp.pData();
    const std::shared_ptr<CConcCodeData> code = data.CodePointer();

    rapidjson::Document document(rapidjson::kObjectType);
    auto& allocator = document.GetAllocator();
    document.AddMember("active", true, allocator);
    if (IsGradeType(type))
    {
        // Valid indices run from 0 to NumGrade - 1: with 5 grades, index 5 returns here, before
        // the grade is read and before any message or refresh goes out.
        if (index >= data.NumGrade(type))
            return;
        const Kavro::Data::Design::CMat& grade = data.Grade(type, index);
        rapidjson::Value definition = grade.toJson(allocator, code.get());
        definition.AddMember("isUserDefined",
                             IsUserDefinedGrade(*code, type, index, grade.Name()), allocator);
        rapidjson::Value curves = grade.curvesToJson(allocator);
        if (type == Kavro::MAT_CONCRETE)
        {
            try
            {
                // The creep curve comes from the data object, not from the grade, and is added
                // only when it has segments. An exception derived from std::exception leaves the
                // curves already collected intact, and the message still goes out without a Creep
                // member.
                const Kavro::Data::Design::CMatCurveParam creep = data.CreepCurve(index, 1.0, 1.0);
                if (creep.NumSegment() > 0)
                    curves.AddMember("Creep", creep.curvesToJson(allocator), allocator);
            }
            catch (const std::exception& error)
            {
                // The grade is still shown with its own curves; the page offers no creep curve.
                Kavro::Win32::Log(Kavro::Win32::LogLevel::Warning,
                                  std::string("No creep curve for the concrete grade: ") +
                                      error.what());
            }
        }
        // AddMember moves both values and leaves them null, so isUserDefined and Creep have to be
        // added before this point.
        document.AddMember("definition", definition, allocator);
        document.AddMember("curves", curves, allocator);
    }
    document.AddMember("material", rapidjson::Value(KindName(type).c_str(), allocator), allocator);
    document.AddMember("iGrade", index, allocator);
    m_browser.ExecuteJavaScript("setMaterialGrade",
                                Kavro::Util::JSONUtility::GetJsonString(document), true);

    // Runs for grade and non-grade types alike, once the page has the grade itself. If sections 0
    // and 2 of 3 use it, the page gets clearSectionResults for 0 and 2 only.
    SendUsedMaterials();
    for (int iSec = 0; iSec < data.NumSections(); ++iSec)
        if (data.SectionUsesGrade(iSec, type, index))
            SendClearSectionResults(iSec);
}

// Only notifies the page, passing the section index on as given; nothing in the data object is
// changed here.
void CMainWindow::SendClearSectionResults(int iSec)
{
    rapidjson::Document document(rapidjson::kObjectType);
    document.AddMember("iSec", iSec, document.GetAllocator());
    m_browser.ExecuteJavaScript("clearSectionResults",
                                Kavro::Util::JSONUtility::GetJsonString(document), true);
}

void CMainWindow::SendIsNewToMaterial(const std::pair<MatType, int>& grade)
{
    rapidjson::Document document(rapidjson::kObjectType);
    auto& allocator = document.GetAllocator();
    // CopyFrom replaces the document's whole value, so isNew has to be added afterwards or it
    // would be lost.
    document.CopyFrom(GradeReference(grade, allocator), allocator);
    document.AddMember("isNew", true, allocator);
    m_browser.ExecuteJavaScript("setIsNewToMaterial",
                                Kavro::Util::JSONUtility::GetJsonString(document), true);
}

// Returns the text instead of sending it, so the caller decides when the page hears of it. It
// works from the type and index pair alone and never looks the grade up in the model.
std::wstring CMainWindow::BuildDeletedGradeJson(const std::pair<MatType, int>& grade)
{
    rapidjson::Document document;
    document.CopyFrom(GradeReference(grade, document.GetAllocator()), document.GetAllocator());
    return Kavro::Util::JSONUtility::GetJsonString(document);
}

// ---- Rows of the page-message dispatcher ---------------------------------------------------------

CMainWindow::RowEnd CMainWindow::HandleGetMaterials(const std::wstring& /*name*/,
                                                    rapidjson::Document& /*payload*/)
{
    // Leads to two page calls, setMaterialsfromPellix and then setCodeStrings. The row reports
    // Finish even when no UI exists and nothing was sent.
    SendMaterials();
    return RowEnd::Finish;
}

CMainWindow::RowEnd CMainWindow::HandleGetUsedMaterials(const std::wstring& /*name*/,
                                                        rapidjson::Document& /*payload*/)
{
    SendUsedMaterials();
    return RowEnd::Finish;
}
