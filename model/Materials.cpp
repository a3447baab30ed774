/*
 * Holds the material grades of a model by kind, reads them from JSON, finds them by name and
 * writes them back with their curves and the models the design code offers. Reading and writing
 * run through templates shared by the four kinds, with overloads chosen by grade type where the
 * kinds differ. Writing needs the design code's data, which also decides whether a grade name is
 * standard. Concrete grades additionally get a long-term curve, calculated on a copy so that the
 * stored grade stays as it is.
 */
#include "model/Materials.h"

#include "VmData/CMatModel.h"
#include "VmUtil/Json.h"

#include <cassert>
#include <exception>

namespace Kavro::Data::Pellix9
{

namespace
{
using Design::CConcCodeData;
using Allocator = rapidjson::Document::AllocatorType;

// Reinforcement kinds as the model lists name them, and the numbers the code gives them.
constexpr int kSteelRebarKind = MAT_REBAR_STEEL;
constexpr int kTendonKind = MAT_REBAR_TENDON;
constexpr int kFrpRebarKind = MAT_REBAR_FRP;

constexpr int kUls = 1;
constexpr int kSls = 2;
constexpr int kTension = 1;
constexpr int kCompression = 2;

template <class Grade>
void ReadGrades(const rapidjson::Value& json, const char* key, CConcCodeData* code,
                std::vector<Grade>& list)
{
    // FindMember needs an object, which the Materials constructor checks before calling. A missing
    // key or a value that is not an array leaves the list as it was.
    const auto member = json.FindMember(key);
    if (member == json.MemberEnd() || !member->value.IsArray())
        return;
    for (const rapidjson::Value& element : member->value.GetArray())
    {
        // Skipped elements take no place in the list, so positions can differ from the file: in
        // [A, 5, B], B gets index 1.
        if (element.IsObject())
            list.emplace_back(element, code);
    }
}

// Only the concrete branch uses state and direction. The rebar kinds share this switch with the
// material types, so their constants must stay distinct from MAT_STEEL and MAT_FRP. Any other type
// falls through to the concrete models.
CConcCodeData::ModelList ModelList(const CConcCodeData& code, int type, int state, int direction)
{
    switch (type)
    {
    case MAT_STEEL:
        return code.SteelModels();
    case MAT_FRP:
        return code.FrpModels();
    case kSteelRebarKind:
        return code.RebarModels(1);
    case kTendonKind:
        return code.RebarModels(2);
    case kFrpRebarKind:
        return code.RebarModels(3);
    default:
        return code.ConcModels(state, direction);
    }
}

rapidjson::Value ModelListToJson(Allocator& allocator, const CConcCodeData& code, int type,
                                 int state, int direction)
{
    rapidjson::Value list(rapidjson::kArrayType);
    for (const auto& [model, qualifier] : ModelList(code, type, state, direction))
    {
        KavroString<wchar_t> name = MatModelName(model);
        // The qualifier goes into the displayed name only. Entries for the same model with
        // different qualifiers therefore carry the same "value".
        if (!qualifier.empty())
            name += L" (" + qualifier + L")";
        rapidjson::Value entry(rapidjson::kObjectType);
        entry.AddMember("name", CStrToRJ(name, allocator), allocator);
        entry.AddMember("value", CStrToRJ(MatModelString(model), allocator), allocator);
        list.PushBack(entry, allocator);
    }
    return list;
}

// {"ULS": {"compression", "tension"}, "SLS": {"compression", "tension"}}.
rapidjson::Value LimitStateModelsToJson(Allocator& allocator, const CConcCodeData& code, int type)
{
    rapidjson::Value json(rapidjson::kObjectType);
    for (const int state : {kUls, kSls})
    {
        rapidjson::Value directions(rapidjson::kObjectType);
        directions.AddMember(
            "compression", ModelListToJson(allocator, code, type, state, kCompression), allocator);
        directions.AddMember("tension", ModelListToJson(allocator, code, type, state, kTension),
                             allocator);
        // StringRef keeps the pointer without copying the text, which works here because string
        // literals live as long as the program. AddMember moves the directions object and leaves
        // it null, so it must be filled first.
        json.AddMember(rapidjson::StringRef(state == kUls ? "ULS" : "SLS"), directions, allocator);
    }
    return json;
}

// Reinforcement has one level more than the other materials: its lists sit under a path such as
// "frp rebar", "ULS", "tension", while concrete starts directly at "ULS".
rapidjson::Value ModelsToJson(Allocator& allocator, const CConcCodeData& code, MatType type)
{
    if (type != MAT_REINFORCEMENT)
        return LimitStateModelsToJson(allocator, code, type);
    rapidjson::Value json(rapidjson::kObjectType);
    json.AddMember("steel rebar", LimitStateModelsToJson(allocator, code, kSteelRebarKind),
                   allocator);
    json.AddMember("prestress tendon", LimitStateModelsToJson(allocator, code, kTendonKind),
                   allocator);
    json.AddMember("frp rebar", LimitStateModelsToJson(allocator, code, kFrpRebarKind), allocator);
    return json;
}

// These overloads and those of AddCreepCurve must be declared before GradesToJson, because
// argument-dependent lookup does not search this unnamed namespace when the template is
// instantiated.
bool IsStandardName(const CConcCodeData& code, const Design::CMatConc& grade)
{
    return code.IsConcGradeName(grade.Name());
}
bool IsStandardName(const CConcCodeData& code, const Design::CMatRebar& grade)
{
    return code.IsRebarGradeName(grade.Name());
}
bool IsStandardName(const CConcCodeData& code, const Design::CMatSteel& grade)
{
    return code.IsSteelGradeName(grade.Name());
}
bool IsStandardName(const CConcCodeData& code, const Design::CMatFrp& grade)
{
    return code.IsFrpGradeName(grade.Name());
}

// Concrete grades show their long-term curve next to their own; other kinds have none.
void AddCreepCurve(Allocator&, const CConcCodeData&, const Design::CMat&, rapidjson::Value&) {}
// Overload resolution prefers this exact match for concrete; other grades convert to the CMat base
// and take the empty version.
void AddCreepCurve(Allocator& allocator, const CConcCodeData& code, const Design::CMatConc& grade,
                   rapidjson::Value& curves)
{
    try
    {
        const Design::CMatCurveParam creep = CreepCurve::Curve(&code, grade, 1.0, 1.0);
        // A curve without segments adds no "Creep" member, the same outcome as an exception.
        if (creep.NumSegment() > 0)
            curves.AddMember("Creep", creep.curvesToJson(allocator), allocator);
    }
    catch (const std::exception&)
    {
        // A grade whose creep curve cannot be worked out is still shown with its own curves;
        // the page simply offers no creep curve for it.
        return;
    }
}

template <class Grade>
rapidjson::Value GradesToJson(Allocator& allocator, const CConcCodeData& code,
                              const std::vector<Grade>& grades, MatType type)
{
    rapidjson::Value array(rapidjson::kArrayType);
    for (const Grade& grade : grades)
    {
        rapidjson::Value definition = grade.toJson(allocator, &code);
        // Only the name is compared, so a grade with a standard name but altered values is still
        // written as not user-defined.
        definition.AddMember("isUserDefined", !IsStandardName(code, grade), allocator);
        rapidjson::Value curves = grade.curvesToJson(allocator);
        AddCreepCurve(allocator, code, grade, curves);

        rapidjson::Value entry(rapidjson::kObjectType);
        entry.AddMember("definition", definition, allocator);
        entry.AddMember("curves", curves, allocator);
        array.PushBack(entry, allocator);
    }
    rapidjson::Value json(rapidjson::kObjectType);
    json.AddMember("grades", array, allocator);
    json.AddMember("models", ModelsToJson(allocator, code, type), allocator);
    return json;
}

// With duplicate names the first grade wins; -1 means that no name matches.
template <class Grade>
int IndexByName(const std::vector<Grade>& grades, const KavroString<wchar_t>& name)
{
    for (std::size_t i = 0; i < grades.size(); ++i)
    {
        if (grades[i].Name() == name)
            return static_cast<int>(i);
    }
    return -1;
}
} // namespace

Materials::Materials(const rapidjson::Value& json, CConcCodeData* code)
{
    if (!json.IsObject())
        return;
    ReadGrades(json, "concrete", code, concrete);
    ReadGrades(json, "reinforcement", code, reinforcement);
    ReadGrades(json, "steel", code, steel);
    ReadGrades(json, "frp", code, frp);
}

int Materials::GradeIndex(MatType type, KavroString<wchar_t> name) const
{
    // Without this test an empty name would match the first grade whose name, or for reinforcement
    // whose label, is empty.
    if (name.empty())
        return -1;
    switch (type)
    {
    case MAT_STEEL:
        return IndexByName(steel, name);
    case MAT_CONCRETE:
        return IndexByName(concrete, name);
    case MAT_FRP:
        return IndexByName(frp, name);
    case MAT_REINFORCEMENT:
        for (std::size_t i = 0; i < reinforcement.size(); ++i)
        {
            // Name and label are tested together for each grade, so position decides: if grade 0
            // has the label "X" and grade 1 the name "X", the result is 0.
            if (reinforcement[i].Name() == name || reinforcement[i].Label() == name)
                return static_cast<int>(i);
        }
        return -1;
    default:
        return -1;
    }
}

rapidjson::Value Materials::toJson(Allocator& allocator, CConcCodeData* code) const
{
    // The assertion disappears when NDEBUG is defined, and the pointer is dereferenced below, so
    // callers must pass a code that is not null.
    assert(code != nullptr && "the materials JSON needs the design code's data");
    rapidjson::Value json(rapidjson::kObjectType);
    json.AddMember("concrete", GradesToJson(allocator, *code, concrete, MAT_CONCRETE), allocator);
    json.AddMember("reinforcement",
                   GradesToJson(allocator, *code, reinforcement, MAT_REINFORCEMENT), allocator);
    json.AddMember("steel", GradesToJson(allocator, *code, steel, MAT_STEEL), allocator);
    json.AddMember("frp", GradesToJson(allocator, *code, frp, MAT_FRP), allocator);
    return json;
}

Design::CMatCurveParam CreepCurve::Curve(const CConcCodeData* code, const Design::CMatConc& grade,
                                         LoadTerm term, MatTension tension, double creep,
                                         double ratio)
{
    // SetConcCurve works on this copy, and the curve is read back from it, so the caller's grade
    // keeps its own SLS curve.
    Design::CMatConc copy = grade;
    // The grade's SLS model is kept; load term, tension state, creep and ratio come from the
    // arguments.
    const Design::CMatInfo info(copy.ModelInfo(LOADSTATE_SLS), LOADSTATE_SLS, term, creep, tension,
                                ratio);
    if (code != nullptr && code->SetConcCurve(copy, info))
        return copy.Curve(LOADSTATE_SLS);
    // A null code and a refused curve end the same way, with a curve parameter built from an empty
    // string instead of an exception.
    return Design::CMatCurveParam(KavroString<wchar_t>());
}

// Fixes the long-term, uncracked case. AddCreepCurve calls this overload with creep and ratio both
// 1.0.
Design::CMatCurveParam CreepCurve::Curve(const CConcCodeData* code, const Design::CMatConc& grade,
                                         double creep, double ratio)
{
    return Curve(code, grade, LOADTERM_LONG, MATTENSION_UNCRACKED, creep, ratio);
}

} // namespace Kavro::Data::Pellix9
