/*
 * Converts a material grade to JSON and back, and refuses definitions whose values could not carry
 * a usable stress-strain law. SetBasicParameters tests a whole definition first and then assigns
 * its members; ReadLaws afterwards takes or builds the curve of each load state, so it has to run
 * on a grade whose members are already set. Differences between kinds of grade enter through hooks
 * such as StrengthKey, KindMembers, KindLimits, WriteKind and ReadKind. Load states are numbered 1
 * and 2 in the interface, while the arrays of tables, curves and keys count from 0.
 */
#include "VmData/CMat.h"

#include "VmUtil/Json.h"
#include "VmUtil/StringConv.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <charconv>
#include <functional>
#include <limits>
#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Kavro::Data::Design
{

// On false the value is left untouched. SetBasicParameters passes the grade's own fields here, so
// a member that the definition leaves out keeps what the grade held.
bool ReadNumber(const rapidjson::Value& object, const char* key, double& value)
{
    if (!object.IsObject())
        return false;
    auto it = object.FindMember(key);
    // "-" is what the writer gives for a value that is not finite: it reads back as one.
    if (it == object.MemberEnd() || !Util::JSONUtility::HoldsNumber(it->value))
        return false;
    value = Util::JSONUtility::NumberOf(it->value);
    return true;
}

// Takes whole numbers in the range of int; a value written as 2.0 is a double to RapidJSON and
// gives false. The value is left untouched then.
bool ReadInt(const rapidjson::Value& object, const char* key, int& value)
{
    if (!object.IsObject())
        return false;
    auto it = object.FindMember(key);
    if (it == object.MemberEnd() || !it->value.IsInt())
        return false;
    value = it->value.GetInt();
    return true;
}

CMat::CMat(MatType material) : m_material(static_cast<int>(material)) {}

// Works on a copy of the state's pair of models and stores it back, so the model of the other sign
// survives the change.
void CMat::SetModel(LoadState state, LoadSign sign, MatModel model)
{
    CMatModel m = ModelInfo(state);
    m.SetModel(sign, model);
    SetModelInfo(state, m);
}

// The sign works like two bits: 1 sets the tension table in slot 0, 2 the compression table in
// slot 1, and 3 sets both. With 3 the same table goes to both slots as it is; the mirroring of a
// "both" curve is done in SetBasicParameters.
void CMat::SetTable(LoadState state, LoadSign sign, const CTableD& table)
{
    const int s = static_cast<int>(sign);
    if (s == 1 || s == 3)
        m_tables[Index(state)][0] = table;
    if (s == 2 || s == 3)
        m_tables[Index(state)][1] = table;
}

namespace
{
using Util::JSONUtility::JsonKindName;

// Indexed by the load state less one. The text is handed to RapidJSON by StringRef, which keeps
// the pointer and copies nothing, so these have to remain static strings.
const char* const kStateKeys[2] = {"ULS", "SLS"};

/// "1e+300": a number for a message, to the digits that tell it from every other (a value just
/// outside a bound must not read as the bound).
std::string FormatNumber(double value)
{
    // to_chars writes the shortest text that reads back as the same double, at most 24 characters,
    // and adds no terminating zero; the string is therefore built from the two pointers.
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

/// "1e+300 Pa": a stress for a message.
std::string FormatPascal(double value)
{
    return FormatNumber(value) + " Pa";
}
// Indexed by the load sign less one, the same order as the second index of m_tables: 0 is tension,
// 1 compression.
const char* const kSignKeys[2] = {"tension", "compression"};

using Util::JSONUtility::HoldsNumber;

// Gives [[x, y], ...]. PushBack moves its argument, so each point is built anew inside the loop.
rapidjson::Value TableToJson(const CTableD& table, rapidjson::Document::AllocatorType& allocator)
{
    rapidjson::Value points(rapidjson::kArrayType);
    for (const auto& p : table)
    {
        rapidjson::Value point(rapidjson::kArrayType);
        point.PushBack(Util::JSONUtility::JsonNumber(p.x), allocator);
        point.PushBack(Util::JSONUtility::JsonNumber(p.y), allocator);
        points.PushBack(point, allocator);
    }
    return points;
}

/// [strain, stress]: two finite JSON numbers.
bool IsCurvePoint(const rapidjson::Value& point)
{
    // The tests depend on their order: the size is known to be 2 before the elements are indexed,
    // and an element is known to be a number before GetDouble, since RapidJSON asserts on either
    // misuse.
    return point.IsArray() && point.Size() == 2 && point[0].IsNumber() && point[1].IsNumber() &&
           std::isfinite(point[0].GetDouble()) && std::isfinite(point[1].GetDouble());
}

/// A point as the file gives it, for a message; cut short after 60 characters.
std::string PointText(const rapidjson::Value& point)
{
    // The flag lets the writer put out NaN and infinity. Without it the writer would stop at such
    // a number and the message would show a broken point.
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>,
                      rapidjson::CrtAllocator, rapidjson::kWriteNanAndInfFlag>
        writer(buffer);
    point.Accept(writer);
    std::string text(buffer.GetString(), buffer.GetSize());
    constexpr std::size_t kShown = 60;
    if (text.size() > kShown)
        text = text.substr(0, kShown) + "...";
    return text;
}

/// Points [[x, y], ...], each checked by SetBasicParameters to be two finite numbers.
CTableD TableFromJson(const rapidjson::Value& points)
{
    CTableD table(13, 7);
    for (const auto& p : points.GetArray())
    {
        if (!p.IsArray() || p.Size() != 2 || !p[0].IsNumber() || !p[1].IsNumber())
            continue;
        const double x = p[0].GetDouble();
        const double y = p[1].GetDouble();
        if (std::isfinite(x) && std::isfinite(y))
            table.Add(x, y);
    }
    return table;
}

/// The mirror image (-x, -y) of a table, ascending in x.
CTableD Mirror(const CTableD& table)
{
    // Walking from the back keeps the order ascending when the source ascends: (0, 0), (0.002,
    // 30), (0.0035, 30) becomes (-0.0035, -30), (-0.002, -30), (0, 0). The stress changes sign
    // together with the strain.
    CTableD mirror(table.XDimension(), table.YDimension());
    for (auto it = table.Points().rbegin(); it != table.Points().rend(); ++it)
        mirror.Add(-it->x, -it->y);
    return mirror;
}

// Accepts a model by its name or by its number and leaves model untouched on false. That makes it
// serve twice: SetBasicParameters first calls it with a scratch variable as a test, and later to
// take the value.
bool ReadModel(const rapidjson::Value& side, MatModel& model)
{
    if (!side.IsObject())
        return false;
    auto it = side.FindMember("model");
    if (it == side.MemberEnd())
        return false;
    if (it->value.IsString())
    {
        // The fallback of -1 stands for a text that names no model. It lies below MATMODEL_NONE,
        // so the single comparison below turns down both an unknown name and the empty one.
        const MatModel none = static_cast<MatModel>(-1);
        const MatModel found = Data::MatModelID(std::string_view(it->value.GetString()), none);
        // The empty text is the name of no model: a curve read with it would follow whichever
        // model the grade held before.
        if (static_cast<int>(found) <= MATMODEL_NONE)
            return false;
        model = found;
        return true;
    }
    if (it->value.IsInt() && it->value.GetInt() > MATMODEL_NONE &&
        it->value.GetInt() <= kMatModelLast)
    {
        model = static_cast<MatModel>(it->value.GetInt());
        return true;
    }
    return false;
}
} // namespace

// Writes the members that SetBasicParameters and ReadCurves read, under the same keys. The order
// in the object has no meaning for reading, as members are looked up by name.
rapidjson::Value CMat::toJson(rapidjson::Document::AllocatorType& allocator,
                              const CConcCodeData* /*code*/) const
{
    using Util::JSONUtility::JsonNumber;
    rapidjson::Value out(rapidjson::kObjectType);
    out.AddMember("name", CStrToRJ(Name(), allocator), allocator);
    out.AddMember("materialType", m_material, allocator);
    // StringRef keeps the pointer without copying, so the text that StrengthKey returns has to
    // outlive the document.
    out.AddMember(rapidjson::StringRef(StrengthKey()), JsonNumber(m_f), allocator);
    out.AddMember("E", JsonNumber(m_e), allocator);
    out.AddMember("G", JsonNumber(m_g), allocator);
    out.AddMember("rho", JsonNumber(m_rho), allocator);
    out.AddMember("alpha", JsonNumber(m_alpha), allocator);
    out.AddMember("nu", JsonNumber(m_nu), allocator);
    rapidjson::Value gammaF(rapidjson::kArrayType);
    rapidjson::Value gammaE(rapidjson::kArrayType);
    // The partial factors are asked for by load state 1 and 2, which puts the ULS factor first and
    // the SLS factor second in both arrays.
    for (int state = 1; state <= 2; ++state)
    {
        gammaF.PushBack(JsonNumber(m_gamma.F(state)), allocator);
        gammaE.PushBack(JsonNumber(m_gamma.E(state)), allocator);
    }
    out.AddMember("gammaF", gammaF, allocator);
    out.AddMember("gammaE", gammaE, allocator);
    // Here the state counts from 0, as m_curves, m_tables and kStateKeys do. Both sides are
    // written even when a table is empty; its "points" are then an empty array.
    for (size_t state = 0; state < 2; ++state)
    {
        rapidjson::Value stateValue(rapidjson::kObjectType);
        const CMatModel& model = m_curves[state].MatModel();
        for (size_t sign = 0; sign < 2; ++sign)
        {
            rapidjson::Value side(rapidjson::kObjectType);
            const MatModel m = sign == 0 ? model.Tension() : model.Compression();
            side.AddMember("model", CStrToRJ(Data::MatModelString(m), allocator), allocator);
            side.AddMember("points", TableToJson(m_tables[state][sign], allocator), allocator);
            stateValue.AddMember(rapidjson::StringRef(kSignKeys[sign]), side, allocator);
        }
        out.AddMember(rapidjson::StringRef(kStateKeys[state]), stateValue, allocator);
    }
    WriteKind(out, allocator);
    out.AddMember("curves", curvesToJson(allocator), allocator);
    return out;
}

// Both load states are written, also one whose curve has no segments; ReadCurves recognises that
// case and sets it aside.
rapidjson::Value CMat::curvesToJson(rapidjson::Document::AllocatorType& allocator) const
{
    rapidjson::Value out(rapidjson::kObjectType);
    out.AddMember("ULS", m_curves[0].curvesToJson(allocator), allocator);
    out.AddMember("SLS", m_curves[1].curvesToJson(allocator), allocator);
    return out;
}

// Anything but an object is ignored. For an object the tests run from the coarse to the fine:
// forms of the members, numbers of kinds, models and points, signs and ceilings, design values,
// limits of the kind. Later tests index arrays and call GetDouble on the strength of the earlier
// ones, so their order must be kept.
void CMat::SetBasicParameters(const rapidjson::Value& definition)
{
    if (!definition.IsObject())
        return;
    // Checked before anything is taken, so that a refused definition changes nothing.
    const auto refuse = [&](const std::string& what)
    {
        // The name in the definition comes before the one the grade holds, because the message is
        // about the definition and the grade may still be unnamed.
        const std::string name = definition.HasMember("name") && definition["name"].IsString()
                                     ? std::string(definition["name"].GetString())
                                     : to_string(Name());
        throw std::runtime_error((name.empty() ? "Invalid grade without a name: "
                                               : "Invalid grade '" + name + "': ") +
                                 what);
    };
    const auto quoted = [](const char* key) { return "\"" + std::string(key) + "\""; };
    const auto holdsForm = [](const rapidjson::Value& value, MemberForm form)
    {
        // A Number is tested by HoldsNumber, which also accepts the text "-", so a value that was
        // not finite gets past this stage. For the members of PositiveKeys it is refused further
        // down.
        switch (form)
        {
        case MemberForm::Number:
            return HoldsNumber(value);
        case MemberForm::Text:
            return value.IsString();
        case MemberForm::Flag:
            return value.IsBool();
        case MemberForm::Object:
            return value.IsObject();
        case MemberForm::Array:
        case MemberForm::Factors:
            return value.IsArray();
        }
        return false;
    };
    const auto formName = [](MemberForm form)
    {
        switch (form)
        {
        case MemberForm::Number:
            return "a number";
        case MemberForm::Text:
            return "a string";
        case MemberForm::Flag:
            return "a boolean";
        case MemberForm::Object:
            return "an object";
        case MemberForm::Array:
        case MemberForm::Factors:
            return "an array";
        }
        return "";
    };
    // A member that is absent passes, and a key that DefinitionMembers does not list is not looked
    // at, so additional members in a file do no harm here.
    for (const DefinitionMember& member : DefinitionMembers())
    {
        auto it = definition.FindMember(member.key);
        if (it == definition.MemberEnd())
            continue;
        const rapidjson::Value& value = it->value;
        if (member.form == MemberForm::Factors)
        {
            if (!value.IsArray())
                refuse(quoted(member.key) + " is " + JsonKindName(value) +
                       ", not an array of two partial factors (ULS, SLS)");
            // Exactly two, because the tests and the design values below index elements 0 and 1
            // without asking for the size again.
            if (value.Size() != 2)
                refuse(quoted(member.key) + " holds " + std::to_string(value.Size()) +
                       (value.Size() == 1 ? " value" : " values") +
                       ", not two partial factors (ULS, SLS)");
            for (rapidjson::SizeType k = 0; k < 2; ++k)
                if (!HoldsNumber(value[k]))
                    refuse("the partial factor " + quoted(member.key) + " of the " +
                           kStateKeys[k] + " state is " + JsonKindName(value[k]) +
                           ", not a number");
        }
        else if (!holdsForm(value, member.form))
            refuse(quoted(member.key) + " is " + JsonKindName(value) + ", not " +
                   formName(member.form));
    }
    // Kinds given by their number: one outside its range would be read as the grade's own.
    struct KindNumber
    {
        const char* key;
        int least;
        int most;
    };
    static constexpr KindNumber kKindNumbers[] = {
        {"gradeType", 0, 1}, {"barType", 1, 3}, {"ductility", 0, 2}};
    const std::vector<DefinitionMember> kindMembers = DefinitionMembers();
    for (const KindNumber& kind : kKindNumbers)
    {
        // A key counts when this kind of grade lists it among its members; a "barType" in the
        // definition of a kind without one is passed over. Where it is listed, 3 is taken while 4
        // or 1.5 is refused.
        auto it = definition.FindMember(kind.key);
        if (it == definition.MemberEnd() ||
            std::none_of(kindMembers.begin(), kindMembers.end(),
                         [&](const DefinitionMember& member)
                         { return std::string_view(member.key) == kind.key; }))
            continue;
        if (!it->value.IsInt() || it->value.GetInt() < kind.least ||
            it->value.GetInt() > kind.most)
            refuse(quoted(kind.key) + " is not a whole number from " +
                   std::to_string(kind.least) + " to " + std::to_string(kind.most));
    }
    // The models and point tables of the load states.
    for (const char* state : kStateKeys)
    {
        auto it = definition.FindMember(state);
        if (it == definition.MemberEnd())
            continue;
        // Looking up a member needs an object, and the forms checked above have made sure that
        // "ULS" and "SLS" are objects when present. Unlike kSignKeys, this list includes "both",
        // which is read separately further down.
        for (const char* sign : {"tension", "compression", "both"})
        {
            auto side = it->value.FindMember(sign);
            if (side == it->value.MemberEnd())
                continue;
            const std::string where = "the " + std::string(sign) + " side of " + quoted(state);
            if (!side->value.IsObject())
                refuse(where + " is " + JsonKindName(side->value) + ", not an object");
            auto model = side->value.FindMember("model");
            if (model != side->value.MemberEnd() && !model->value.IsString() &&
                !model->value.IsNumber())
                refuse("the \"model\" of " + where + " is " + JsonKindName(model->value) +
                       ", not a string");
            // A scratch value: ReadModel is used purely as a test here, so that the refusal comes
            // before the grade changes. It also catches numbers outside the range and fractions,
            // which the test of the form lets through.
            MatModel known{};
            if (model != side->value.MemberEnd() && !ReadModel(side->value, known))
            {
                // Read as the default model, the grade would follow another curve.
                std::string names;
                // Builds a list such as "A", "B" or "C" in quotes. Models without a name are left
                // out, and the last number gets the " or ", which relies on the model numbered
                // kMatModelLast having a name.
                for (int m = 0; m <= kMatModelLast; ++m)
                {
                    const std::string name = to_string(MatModelString(m));
                    if (!name.empty())
                        names += (names.empty() ? "\"" : m == kMatModelLast ? " or \"" : ", \"") +
                                 name + "\"";
                }
                refuse("the \"model\" of " + where + " is none of the models it may take: " +
                       names + " (or their numbers 1 to " + std::to_string(kMatModelLast) + ")");
            }
            auto points = side->value.FindMember("points");
            if (points != side->value.MemberEnd() && !points->value.IsArray())
                refuse("the \"points\" of " + where + " are " + JsonKindName(points->value) +
                       ", not an array");
            // A point passed over would leave a law that the grade was not given.
            if (points != side->value.MemberEnd())
            {
                rapidjson::SizeType k = 0;
                for (const rapidjson::Value& point : points->value.GetArray())
                {
                    // Raised before use, so that the messages count the points from 1.
                    ++k;
                    if (!IsCurvePoint(point))
                        refuse("point " + std::to_string(k) + " of the \"points\" of " + where +
                               " is " + PointText(point) +
                               ", not a pair of finite numbers [strain, stress]");
                    // Held to the grade's own strains and strengths: beyond them the law's
                    // load points lose every digit of the section's other components.
                    const double strain = point[0].GetDouble();
                    const double stress = point[1].GetDouble();
                    // The bound applies to tension and compression strains alike through fabs, and
                    // a strain exactly on the bound is accepted. The stress below is held to its
                    // bound in the same way.
                    if (!(std::fabs(strain) <= kMaxGradeStrain))
                        refuse("point " + std::to_string(k) + " of the \"points\" of " + where +
                               " is " + PointText(point) + ": its strain lies beyond " +
                               FormatNumber(kMaxGradeStrain) +
                               ", the largest a grade's law may reach");
                    if (!(std::fabs(stress) <= kMaxGradeStrength))
                        refuse("point " + std::to_string(k) + " of the \"points\" of " + where +
                               " is " + PointText(point) + ": its stress lies beyond " +
                               FormatPascal(kMaxGradeStrength) +
                               ", the largest strength a grade may have");
                }
            }
        }
    }
    // The writer gives a value that was not finite as the text "-".
    const auto notFinite = [](const rapidjson::Value& value)
    { return value.IsString() && std::string_view(value.GetString()) == "-"; };
    // These are the members that must be above 0 when given. "E" is held to the ceiling for a
    // modulus, the others to the ceiling for a strength.
    for (const char* key : PositiveKeys())
    {
        auto it = definition.FindMember(key);
        if (it == definition.MemberEnd())
            continue;
        // The text "-" is refused first, because it counts as a number for HoldsNumber but has no
        // double to compare.
        if (notFinite(it->value) ||
            (it->value.IsNumber() &&
             !(std::isfinite(it->value.GetDouble()) && it->value.GetDouble() > 0.0)))
            refuse("\"" + std::string(key) + "\" is not a finite number above 0");
        const bool modulus = std::string_view(key) == "E";
        const double ceiling = modulus ? kMaxGradeModulus : kMaxGradeStrength;
        if (it->value.IsNumber() && it->value.GetDouble() > ceiling)
            refuse("\"" + std::string(key) + "\" of " + FormatPascal(it->value.GetDouble()) +
                   " is above the largest " + (modulus ? "modulus" : "strength") +
                   " a grade may have, " + FormatPascal(ceiling));
    }
    for (const char* key : {"gammaF", "gammaE"})
    {
        auto it = definition.FindMember(key);
        if (it == definition.MemberEnd())
            continue;
        const auto& array = it->value;
        // Zero is refused along with negative values, since the design values below divide by
        // these factors.
        for (rapidjson::SizeType k = 0; k < 2; ++k)
            if (notFinite(array[k]) ||
                !(std::isfinite(array[k].GetDouble()) && array[k].GetDouble() > 0.0))
                refuse("the partial factor \"" + std::string(key) + "\" of the " + kStateKeys[k] +
                       " state is not a finite number above 0");
    }
    // The design values are what the curves are built on: a tiny factor makes any strength
    // one that no material has, and load points far beyond what the solver can work with.
    // Each is the value the definition gives, or the one the grade holds.
    const auto given = [&](const char* key, double held)
    {
        // Falls back on the held value, so a definition that changes just one member is tested
        // together with the members the grade keeps.
        auto it = definition.FindMember(key);
        return it != definition.MemberEnd() && it->value.IsNumber() ? it->value.GetDouble()
                                                                    : held;
    };
    const auto factor = [&](const char* key, int k, double held)
    {
        // GetDouble can be called directly, since the loop above has refused a factor that is not
        // a finite number above 0.
        auto it = definition.FindMember(key);
        return it != definition.MemberEnd() ? it->value[static_cast<rapidjson::SizeType>(k)]
                                                  .GetDouble()
                                            : held;
    };
    const char* const strengthFactor = StrengthFactorKey();
    // Some kinds of grade scale their strength by a further member, named by StrengthFactorKey. A
    // null key means there is none, and the multiplier is then 1.
    const double multiplier =
        strengthFactor != nullptr ? given(strengthFactor, HeldValue(strengthFactor)) : 1.0;
    // Each load state has its own pair of factors, so one definition can pass for SLS and be
    // refused for ULS. The modulus is divided by gammaE, the strengths by gammaF.
    for (int k = 0; k < 2; ++k)
    {
        const double gammaF = factor("gammaF", k, m_gamma.F(k + 1));
        const double gammaE = factor("gammaE", k, m_gamma.E(k + 1));
        for (const char* key : PositiveKeys())
        {
            const bool modulus = std::string_view(key) == "E";
            const double ceiling = modulus ? kMaxGradeModulus : kMaxGradeStrength;
            // For the ceiling the multiplier counts when it raises the strength; one below 1 must
            // not hide an excessive value. With a strength of 30 MPa, a factor of 1.5 and a
            // multiplier of 0.85, the ceiling is compared with 30 / 1.5 = 20 MPa and the floor
            // below with 30 x 0.85 / 1.5 = 17 MPa. With a multiplier of 1.2 both use 24 MPa.
            const bool scaled = !modulus && std::string_view(key) == StrengthKey() &&
                                strengthFactor != nullptr && multiplier > 1.0;
            const double value = given(key, HeldValue(key)) * (scaled ? multiplier : 1.0) /
                                 (modulus ? gammaE : gammaF);
            if (value > ceiling)
                refuse("the design " + std::string(modulus ? "modulus" : "strength") +
                       " of the " + kStateKeys[k] + " state, " + quoted(key) +
                       (scaled ? " x " + quoted(strengthFactor) : std::string()) + " / " +
                       quoted(modulus ? "gammaE" : "gammaF") + " = " + FormatPascal(value) +
                       ", is above the largest " + (modulus ? "modulus" : "strength") +
                       " a grade may have, " + FormatPascal(ceiling));
            // Every factor counts towards the smallest value: the law is built on the product.
            const bool factored =
                !modulus && std::string_view(key) == StrengthKey() && strengthFactor != nullptr;
            const double floor = modulus ? kMinGradeModulus : kMinGradeStrength;
            const double base = given(key, HeldValue(key));
            // The comparison that follows is written as a negation, so that a NaN is refused as
            // well as a value below the floor. A base of 0 means that no value is known yet and is
            // let through.
            const double least =
                base * (factored ? multiplier : 1.0) / (modulus ? gammaE : gammaF);
            // A grade made from a definition that leaves the value out gets it from the code.
            if (base != 0.0 && !(least >= floor))
                refuse("the design " + std::string(modulus ? "modulus" : "strength") +
                       " of the " + kStateKeys[k] + " state, " + quoted(key) +
                       (factored ? " x " + quoted(strengthFactor) : std::string()) + " / " +
                       quoted(modulus ? "gammaE" : "gammaF") + " = " + FormatPascal(least) +
                       ", is below the smallest " + (modulus ? "modulus" : "strength") +
                       " a grade may have, " + FormatPascal(floor));
        }
    }
    // The last of the tests. From the next statement on the members are assigned, so a new check
    // has to be placed above this line, or a refused definition would leave the grade half
    // changed.
    CheckKindLimits(definition, refuse);
    if (definition.HasMember("name") && definition["name"].IsString())
        SetName(cstr(definition["name"].GetString()));
    // Each call overwrites its field when the member is present and leaves it alone otherwise,
    // which makes a partial definition an update of the grade.
    ReadNumber(definition, StrengthKey(), m_f);
    ReadNumber(definition, "E", m_e);
    ReadNumber(definition, "G", m_g);
    ReadNumber(definition, "rho", m_rho);
    ReadNumber(definition, "alpha", m_alpha);
    ReadNumber(definition, "nu", m_nu);
    for (const char* key : {"gammaF", "gammaE"})
    {
        auto it = definition.FindMember(key);
        if (it == definition.MemberEnd() || !it->value.IsArray())
            continue;
        const auto& array = it->value;
        for (rapidjson::SizeType k = 0; k < std::min<rapidjson::SizeType>(2, array.Size()); ++k)
        {
            if (!array[k].IsNumber())
                continue;
            // The sixth character tells the two keys apart, "gammaF" from "gammaE". The setters
            // take the load state from 1, hence k + 1.
            if (key[5] == 'F')
                m_gamma.SetF(static_cast<int>(k) + 1, array[k].GetDouble());
            else
                m_gamma.SetE(static_cast<int>(k) + 1, array[k].GetDouble());
        }
    }
    for (size_t state = 0; state < 2; ++state)
    {
        auto it = definition.FindMember(kStateKeys[state]);
        if (it == definition.MemberEnd() || !it->value.IsObject())
            continue;
        const auto& stateValue = it->value;
        // A copy of the pair of models is changed and stored back at the end of the loop body, so
        // a side that the definition leaves out keeps its model.
        CMatModel model = m_curves[state].MatModel();
        for (size_t sign = 0; sign < 2; ++sign)
        {
            auto side = stateValue.FindMember(kSignKeys[sign]);
            if (side == stateValue.MemberEnd() || !side->value.IsObject())
                continue;
            MatModel m{};
            if (ReadModel(side->value, m))
                model.SetModel(static_cast<LoadSign>(sign == 0 ? 1 : 2), m);
            // Points replace the whole table of the side, so an empty array clears it, while an
            // absent "points" leaves the old table in place.
            auto points = side->value.FindMember("points");
            if (points != side->value.MemberEnd() && points->value.IsArray())
                m_tables[state][sign] = TableFromJson(points->value);
        }
        // "both": one model and one curve for the two signs; the points given for one side
        // are mirrored to the other.
        auto both = stateValue.FindMember("both");
        if (both != stateValue.MemberEnd() && both->value.IsObject())
        {
            // Read after the single sides, so where a definition gives "both" as well as "tension"
            // or "compression", the model and points of "both" win.
            MatModel m{};
            if (ReadModel(both->value, m))
                model.SetModel(static_cast<LoadSign>(3), m);
            auto points = both->value.FindMember("points");
            if (points != both->value.MemberEnd() && points->value.IsArray())
            {
                CTableD table = TableFromJson(points->value);
                // Points with no strain above 0 are taken as the tension side; otherwise they are
                // the compression side. So (0, 0), (0.002, 30e6) goes to compression, and tension
                // receives (-0.002, -30e6), (0, 0). The test for an empty table is needed because
                // all_of is true for an empty range.
                const bool tensionSide =
                    !table.empty() && std::all_of(table.begin(), table.end(),
                                                  [](const auto& p) { return p.x <= 0.0; });
                m_tables[state][tensionSide ? 0 : 1] = table;
                m_tables[state][tensionSide ? 1 : 0] = Mirror(table);
            }
        }
        m_curves[state].SetMatModel(model);
    }
    // Comes last, so a kind that reads its own members here finds the common ones already updated.
    ReadKind(definition);
}

// Passes each violation to refuse and carries on. In SetBasicParameters refuse throws and ends the
// check at the first one; in RangeRefusals it returns, so nothing after a call may assume that the
// value was in order.
void CMat::CheckKindLimits(const rapidjson::Value& definition,
                           const std::function<void(const std::string&)>& refuse) const
{
    const auto quoted = [](const char* key) { return "\"" + std::string(key) + "\""; };
    const auto given = [&](const char* key) -> const rapidjson::Value*
    {
        auto it = definition.FindMember(key);
        return it == definition.MemberEnd() ? nullptr : &it->value;
    };
    for (const MemberLimit& limit : KindLimits())
    {
        const rapidjson::Value* value = given(limit.key);
        // The writer's "-" for a value that was not finite reads back as one that is not:
        // files written so keep opening.
        if (value == nullptr || !value->IsNumber())
            continue;
        const double v = value->GetDouble();
        // Where 0 stands for no value it passes before the range is looked at, even if the range
        // itself excludes 0.
        if (limit.zeroIsNone && v == 0.0)
            continue;
        // The lower bound can be open or closed, while the upper one is inclusive: Poisson's ratio
        // may be exactly 0 or exactly 0.5. A NaN fails the comparison and is refused.
        const bool above = limit.lowOpen ? v > limit.low : v >= limit.low;
        if (above && v <= limit.high)
            continue;
        // The wording follows the kind of bound: "from 0 to 0.5" when the lower one is included,
        // "above 2 and at most 5" when it is not. An infinite upper bound is left out of the text.
        std::string range = (limit.lowOpen ? "above " : "from ") + FormatNumber(limit.low);
        range += std::isfinite(limit.high)
                     ? (limit.lowOpen ? " and at most " : " to ") + FormatNumber(limit.high)
                     : std::string();
        if (limit.zeroIsNone)
            range += ", or 0 for none";
        refuse(quoted(limit.key) + " is " + FormatNumber(v) + "; it is " + limit.meaning + " and must be " + range);
    }
    // A pair is compared where the definition gives both: a member it leaves out is worked out
    // for the grade it gives (the strains of a high-strength concrete from its strength), and
    // the value the grade held before is neither. The completed grade is read whole, and so
    // compared, before it is kept.
    const auto pair = [&](const char* first, const char* second, double& low, double& high)
    {
        // A zero on either side counts as not given, so such a pair is not compared.
        const rapidjson::Value* a = given(first);
        const rapidjson::Value* b = given(second);
        if (a == nullptr || b == nullptr || !a->IsNumber() || !b->IsNumber())
            return false;
        low = a->GetDouble();
        high = b->GetDouble();
        return low != 0.0 && high != 0.0;
    };
    // Strains the code works out and the file writes may differ from the code's round value in
    // their last digits (EN 1992-1-1 Table 3.1: epsilon_c2 = epsilon_cu2 = 2.6 per mille at
    // C90/105 works out as 0.0026000000000000003).
    constexpr double kOrderRoundOff = 1e-12;
    // The tolerance is relative to the larger of the two. For 0.0026000000000000003 against 0.0026
    // the difference is about 4e-19 and the allowance 2.6e-15, so the pair passes; 0.0027 against
    // 0.0026 is refused.
    for (const auto& [first, second] : OrderedMembers())
    {
        double low = 0.0;
        double high = 0.0;
        if (pair(first, second, low, high) &&
            low > high + kOrderRoundOff * std::max(std::fabs(low), std::fabs(high)))
            refuse(quoted(first) + " of " + FormatNumber(low) + " is above " + quoted(second) +
                   " of " + FormatNumber(high) + "; it may not be");
    }
    // These pairs must differ strictly. Equal values are refused, and no allowance for rounding is
    // made.
    for (const auto& [first, second] : BelowMembers())
    {
        double low = 0.0;
        double high = 0.0;
        if (pair(first, second, low, high) && !(low < high))
            refuse(quoted(first) + " of " + FormatNumber(low) + " is not below " +
                   quoted(second) + " of " + FormatNumber(high) + "; it must be");
    }
}

// Runs the same limits as SetBasicParameters but gathers the messages instead of throwing, so a
// caller sees them together. The grade is not changed, and anything but an object gives an empty
// list.
std::vector<std::string> CMat::RangeRefusals(const rapidjson::Value& definition) const
{
    std::vector<std::string> refusals;
    if (definition.IsObject())
        CheckKindLimits(definition, [&](const std::string& what) { refusals.push_back(what); });
    return refusals;
}

// Limits of the members that are common to grades, applied to values that a definition gives; an
// absent member is not tested. The expansion coefficient may be negative, and a shear modulus of 0
// is accepted.
std::vector<CMat::MemberLimit> CMat::KindLimits() const
{
    return {
        {"G", 0.0, kMaxGradeModulus, false, false, "the shear modulus (Pa)"},
        // Denser than any metal by far (osmium: 22600 kg/m3).
        {"rho", 0.0, 1e5, true, false, "the density (kg/m3)"},
        {"alpha", -1e-3, 1e-3, false, false, "the thermal expansion coefficient (1/K)"},
        {"nu", 0.0, 0.5, false, false, "Poisson's ratio"},
    };
}

// Combines the common members with those of the kind. A member that SetBasicParameters or ReadKind
// reads belongs in one of the two lists, because a key missing from both escapes the test of its
// form, and the range of its number in kKindNumbers is not checked either.
std::vector<CMat::DefinitionMember> CMat::DefinitionMembers() const
{
    std::vector<DefinitionMember> members{
        {"name", MemberForm::Text},      {StrengthKey(), MemberForm::Number},
        {"E", MemberForm::Number},       {"G", MemberForm::Number},
        {"rho", MemberForm::Number},     {"alpha", MemberForm::Number},
        {"nu", MemberForm::Number},      {"gammaF", MemberForm::Factors},
        {"gammaE", MemberForm::Factors}, {"ULS", MemberForm::Object},
        {"SLS", MemberForm::Object},     {"curves", MemberForm::Object},
    };
    for (const DefinitionMember& member : KindMembers())
        members.push_back(member);
    return members;
}

// Supplies the values for members that a definition leaves out when the design values are tested.
// A key not known here gives 0, which the test of the smallest value takes as not known, so a kind
// with further keys in PositiveKeys has to answer for them itself.
double CMat::HeldValue(const char* key) const
{
    const std::string_view name(key);
    if (name == StrengthKey())
        return m_f;
    if (name == "E")
        return m_e;
    return 0.0;
}

// The common grade has no members of its own kind, so this and ReadKind do nothing here.
void CMat::WriteKind(rapidjson::Value&, rapidjson::Document::AllocatorType&) const {}

void CMat::ReadKind(const rapidjson::Value&) {}

// Tells for each load state whether a curve with segments was taken into m_curves. A curve without
// segments is handed back in empty instead, and a state that is missing from the file leaves both
// results unset, which lets ReadLaws tell the three cases apart.
std::array<bool, 2> CMat::ReadCurves(const rapidjson::Value& definition,
                                     std::array<std::optional<CMatCurveParam>, 2>& empty)
{
    std::array<bool, 2> stored{false, false};
    if (!definition.IsObject())
        return stored;
    auto it = definition.FindMember("curves");
    if (it == definition.MemberEnd() || !it->value.IsObject())
        return stored;
    for (size_t state = 0; state < 2; ++state)
    {
        auto curve = it->value.FindMember(kStateKeys[state]);
        if (curve == it->value.MemberEnd())
            continue;
        if (!curve->value.IsObject())
        {
            // Passed over, the load state would be left without a curve.
            const std::string name = to_string(Name());
            throw std::runtime_error((name.empty() ? std::string("Invalid grade without a name: ")
                                                   : "Invalid grade '" + name + "': ") +
                                     "\"curves." + kStateKeys[state] + "\" is " +
                                     JsonKindName(curve->value) + ", not an object");
        }
        CMatCurveParam read;
        try
        {
            read = CMatCurveParam::FromJson(curve->value);
        }
        catch (const std::runtime_error& error)
        {
            // In a file of many grades the message must say whose curve and which one.
            const std::string name = to_string(Name());
            throw std::runtime_error(
                (name.empty() ? std::string("Invalid grade without a name: ")
                              : "Invalid grade '" + name + "': ") +
                "the " + kStateKeys[state] + " curve (\"curves." + kStateKeys[state] + "\"): " +
                error.what());
        }
        // A curve of no segments is what the writer gives a state that had no law: read as a
        // curve left out, so that the law is built from the grade's models, and kept as it was
        // written when none can be.
        if (read.NumSegment() == 0)
        {
            // m_curves stays as it is, so the models that SetBasicParameters stored in it are
            // still there when ReadLaws tries to build the law.
            empty[state] = read;
            continue;
        }
        // The whole curve is replaced, its models and name included, which is why ReadLaws looks
        // at the models of the stored curve.
        m_curves[state] = read;
        stored[state] = true;
    }
    return stored;
}

// An empty list means that nothing is known about the models on offer. NoLawReason then passes
// over the side instead of calling its model wrong.
std::vector<MatModel> CMat::OfferedModels(const CConcCodeData&, int, int) const
{
    return {};
}

// A part of a sentence that NoLawReason puts after "the law needs", used when no more precise
// reason was found.
std::string CMat::LawNeeds() const
{
    return "\"" + std::string(StrengthKey()) + "\", \"E\" and the partial factors above 0";
}

// Settles the curve of each load state. A stored curve is rebuilt from its models where the design
// code can do so and stands as read otherwise; without a stored curve the law is built, and
// failing that the empty curve from the file is put back. build is called with the state from 1
// and is expected to fill Curve(state); both its answer and the number of segments are checked.
// With a null code nothing is built.
void CMat::ReadLaws(const rapidjson::Value& definition, const CConcCodeData* code,
                    const std::function<bool(int)>& build)
{
    std::array<std::optional<CMatCurveParam>, 2> empty;
    const std::array<bool, 2> stored = ReadCurves(definition, empty);
    for (int state = 1; state <= 2; ++state)
    {
        const std::size_t at = Index(state);
        if (stored[at])
        {
            // A law of named models follows the members it is made from (a law drawn point by
            // point, its points); the stored curve stands where the code builds none.
            const CMatCurveParam kept = m_curves[at];
            // Refers to the copy on purpose: build writes to the curve in m_curves, and the stored
            // one must survive for its name and as the fallback.
            const CMatModel& models = kept.MatModel();
            const bool named = static_cast<int>(models.Tension()) > MATMODEL_NONE &&
                               static_cast<int>(models.Compression()) > MATMODEL_NONE;
            // The order of the conditions keeps build from running without a design code or with a
            // side that names no model, as in both cases the stored curve has to stand.
            if (code != nullptr && named && build(state) && Curve(state).NumSegment() > 0)
            {
                // The name it was written with (a copied grade's curves keep the original's).
                Curve(state).SetName(kept.Name());
                RefuseUnboundedLaw(state);
                continue;
            }
            // Put back because an attempt to build may have changed the curve before it failed.
            m_curves[at] = kept;
            continue;
        }
        // No stored curve with segments exists here, so the law comes from the grade's own models
        // and there is no earlier name to restore.
        if (code != nullptr && build(state) && Curve(state).NumSegment() > 0)
        {
            RefuseUnboundedLaw(state);
            continue;
        }
        if (empty[at])
        {
            // The grade's own models stand: the stored curve may name none.
            const CMatModel models = ModelInfo(state);
            // The assignment replaces the whole curve, models included. They were therefore copied
            // before it and are set again after it.
            m_curves[at] = *empty[at];
            m_curves[at].SetMatModel(models);
        }
    }
}

// Called after a law was built, not for a stored curve that is kept. It throws at the first
// segment with a bound or coefficient that is not finite: a stress step of 1e9 Pa over a strain
// step of 1e-300 gives a slope of 1e309, which overflows a double to infinity.
void CMat::RefuseUnboundedLaw(int state) const
{
    for (const CSegment& segment : Curve(state).Segments())
        if (!(std::isfinite(segment.Lower()) && std::isfinite(segment.Upper()) &&
              std::isfinite(segment.A()) && std::isfinite(segment.B()) &&
              std::isfinite(segment.C())))
        {
            const std::string name = to_string(Name());
            const std::string key = kStateKeys[Index(state)];
            throw std::runtime_error(
                (name.empty() ? std::string("Invalid grade without a name: ")
                              : "Invalid grade '" + name + "': ") +
                "its " + key + " law built from its members and the points of its sides (\"" + key +
                ".tension.points\", \"" + key +
                ".compression.points\") has a slope that is not a finite number: two points lie "
                "too close in strain for the stress between them");
        }
}

// Builds the text for a grade left without a law and leaves it to the caller what to do with it.
// The reasons are tried from the most precise to the most general, and the first that fits is
// used: a model the code does not offer, an explicit law without usable points, then the members
// the law needs.
std::string CMat::NoLawReason(const CConcCodeData& code, int state) const
{
    const std::string key = kStateKeys[Index(state)];
    const CMatModel& models = ModelInfo(state);
    const MatModel sides[2] = {models.Tension(), models.Compression()};
    const char* const signs[2] = {"tension", "compression"};
    std::string reason;
    // Tension is looked at first, and the loop ends with the first side that gives a reason. The
    // load sign passed on is sign + 1, so 1 is tension and 2 compression.
    for (int sign = 0; sign < 2 && reason.empty(); ++sign)
    {
        const std::vector<MatModel> offered = OfferedModels(code, state, sign + 1);
        if (offered.empty() ||
            std::find(offered.begin(), offered.end(), sides[sign]) != offered.end())
            continue;
        std::string names;
        // Three names read "A, B or C" and two read "A or B". The first position is tested before
        // the last, so a single name gets no " or " in front of it.
        for (std::size_t m = 0; m < offered.size(); ++m)
            names += (m == 0                    ? ""
                      : m + 1 == offered.size() ? " or "
                                                : ", ") +
                     to_string(Data::MatModelString(offered[m]));
        reason = "; the design code offers this kind of grade " + names + " in " + signs[sign] +
                 " (\"" + key + "." + signs[sign] + ".model\")";
    }
    if (reason.empty() && (sides[0] == MATMODEL_EXPLICIT || sides[1] == MATMODEL_EXPLICIT))
        reason = "; an explicit law needs the points of its sides (\"" + key +
                 ".tension.points\", \"" + key + ".compression.points\")";
    if (reason.empty())
        reason = "; the law needs " + LawNeeds();
    // A model without a text of its own would leave a gap in the sentence, so it is called "no
    // model".
    const auto named = [](MatModel model)
    {
        const std::string text = to_string(Data::MatModelString(model));
        return text.empty() ? std::string("no model") : "the model " + text;
    };
    return "the design code can build no " + key + " law for it from " + named(sides[1]) +
           " in compression and " + named(sides[0]) + " in tension (\"" + key +
           ".compression.model\", \"" + key + ".tension.model\")" + reason +
           ". Without a law the grade carries no stress and no load can be resisted: give it a "
           "model the code offers, or its law in \"curves." +
           key + "\".";
}

} // namespace Kavro::Data::Design

namespace Kavro::Data::Design
{
// Two grades count as equal when the curves of both load states and the strength, E, density,
// expansion and Poisson's ratio agree through the approximate comparisons. The name, G, the
// partial factors and the point tables are not compared directly, so grades that differ just in
// their names are equal here.
bool IsBasicPropertyEqual(const CMat& a, const CMat& b)
{
    return a.Curve(1).isApprox(b.Curve(1)) && a.Curve(2).isApprox(b.Curve(2)) &&
           IsApproxEqual(a.F(), b.F()) && IsApproxEqual(a.E(), b.E()) &&
           IsApproxEqual(a.Rho(), b.Rho()) && IsApproxEqual(a.Alpha(), b.Alpha()) &&
           IsApproxEqual(a.Nu(), b.Nu());
}
} // namespace Kavro::Data::Design
