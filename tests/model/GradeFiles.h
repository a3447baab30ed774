#pragma once

// Grades of each kind under each family of design codes, made as the page makes a new grade and
// saved as the project file saves them, and projects that hold one grade read back: the sweeps of
// the members a file gives its grades.

#include "ModelTestSupport.h"

#include "VmData/CMatFrp.h"
#include "VmData/CMatRebar.h"
#include "VmData/CMatSteel.h"
#include "VmUtil/StringConv.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Kavro::ModelTest::GradeFiles
{

/// The document of `text` read as a project file is read: every number exactly as written.
inline rapidjson::Document ExactParse(const std::string& text)
{
    rapidjson::Document document;
    EXPECT_TRUE(Util::JSONUtility::ParseJson(document, text)) << text;
    return document;
}

inline std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

/// The strength of `key` times `factor`, and for a bar or steel grade the tensile strength that
/// keeps its ratio fu / fy: a bar grade's k = fu / fy ("hardeningParameter") times fy.
inline std::string ScaledStrength(const rapidjson::Value& grade, const char* key, double factor)
{
    const double strength = grade[key].GetDouble() * factor;
    std::string edit = "{\"" + std::string(key) + "\": " + Number(strength);
    if (grade.HasMember("hardeningParameter"))
        edit += ", \"fu\": " + Number(grade["hardeningParameter"].GetDouble() * strength);
    else if (grade.HasMember("fu"))
        edit += ", \"fu\": " + Number(grade["fu"].GetDouble() * factor);
    return edit + "}";
}

/// A kind of grade: its material, the sub-type of a bar grade, the list it is saved in, and the
/// edit that makes the new grade one of the user's.
struct GradeKind
{
    const char* name;
    Data::MatType type;
    Data::MatType subType;
    const char* list;
    /// The edit's definition for the new grade `grade` (its JSON as saved) under `code`.
    std::function<std::string(const rapidjson::Value& grade, const Data::Design::CConcCodeData&)>
        edit;
    /// The member the grade is made for, when it is made for one: the one the code gives only
    /// with its grades.
    const char* member = nullptr;
};

/// The strengths of the code's last grade of the kind: a grade of a strength the code has, whose
/// members the code gives only with its grades ("fu" of steel, "E" of FRP) are the code's.
template <class Kind>
std::string LastCodeGrades(const std::vector<Kind>& standard, const char* key, const char* other)
{
    if (standard.empty())
        return "{}";
    rapidjson::Document json;
    const rapidjson::Value last = standard.back().toJson(json.GetAllocator());
    return "{\"" + std::string(key) + "\": " + Number(last[key].GetDouble()) + ", \"" + other +
           "\": " + Number(last[other].GetDouble()) + "}";
}

inline const std::vector<GradeKind>& Kinds()
{
    using namespace Kavro::Data;
    using Code = Design::CConcCodeData;
    static const std::vector<GradeKind> kinds = {
        {"concrete", MAT_CONCRETE, MAT_NOTFOUND, "concrete",
         [](const rapidjson::Value& g, const Code&) { return ScaledStrength(g, "fc", 1.37); }},
        {"steel bar", MAT_REINFORCEMENT, MAT_REBAR_STEEL, "reinforcement",
         [](const rapidjson::Value& g, const Code&) { return ScaledStrength(g, "fy", 1.1); }},
        {"tendon", MAT_REINFORCEMENT, MAT_REBAR_TENDON, "reinforcement",
         [](const rapidjson::Value& g, const Code&) { return ScaledStrength(g, "fy", 0.95); }},
        {"FRP bar", MAT_REINFORCEMENT, MAT_REBAR_FRP, "reinforcement",
         [](const rapidjson::Value& g, const Code&) { return ScaledStrength(g, "fy", 0.9); }},
        {"steel", MAT_STEEL, MAT_NOTFOUND, "steel",
         [](const rapidjson::Value& g, const Code&) { return ScaledStrength(g, "fy", 1.1); }},
        {"steel of a code grade's strength", MAT_STEEL, MAT_NOTFOUND, "steel",
         [](const rapidjson::Value&, const Code& code)
         {
             std::vector<Design::CMatSteel> standard;
             code.SteelGrades(standard, 0.0);
             return LastCodeGrades(standard, "fy", "fu");
         },
         "fu"},
        {"FRP", MAT_FRP, MAT_NOTFOUND, "frp",
         [](const rapidjson::Value& g, const Code&) { return ScaledStrength(g, "strength", 0.9); }},
        {"FRP of a code grade's strength", MAT_FRP, MAT_NOTFOUND, "frp",
         [](const rapidjson::Value&, const Code& code)
         {
             std::vector<Design::CMatFrp> standard;
             code.FrpGrades(standard);
             return LastCodeGrades(standard, "strength", "E");
         },
         "E"},
    };
    return kinds;
}

/// One code of each family, and those with FRP bars.
inline const std::vector<const char*>& Codes()
{
    static const std::vector<const char*> codes = {
        "EC2_GB_04",      "EC2_04",    "IRC112_2020",  "ACI318M_19", "ACI318_19", "AASHTO_LRFD_17",
        "AS3600_18",      "CSA_A23_3_14", "CSA_S6_14", "BS8110_97",  "BS5400",    "IS456_2000"};
    return codes;
}

/// The project file's text of `code` with the grades `grades` (JSON texts, comma-separated) in
/// its list `list`.
inline std::string ProjectWith(const char* code, const char* list, const std::string& grades)
{
    return std::string(R"({"codes": {"concrete": ")") + code + R"("}, "materials": {")" + list +
           "\": [" + grades + "]}}";
}

/// The grade named `name` of kind `type` as the document opened from `text` holds it, in its
/// JSON as saved; the refusal's message in `refusal` (and null) when the file is refused.
inline rapidjson::Document ReadGrade(const std::string& text, Data::MatType type,
                                     const std::wstring& name, std::string& refusal)
{
    rapidjson::Document read;
    refusal.clear();
    try
    {
        rapidjson::Document file = ExactParse(text);
        const Data::CPellixData data(file);
        const auto [found, index] = data.FindMaterial(name, type);
        EXPECT_EQ(found, type) << "the grade was not read";
        if (found == type)
            static_cast<rapidjson::Value&>(read) =
                data.Grade(type, index).toJson(read.GetAllocator(), CodeData(data).get());
    }
    catch (const std::exception& error)
    {
        refusal = error.what();
    }
    return read;
}

/// A user's grade of `kind` under `code`, as the project file saves it, with its name: the new
/// grade of the kind, edited to be the user's. Nothing when the code has no grade of the kind.
struct SavedGrade
{
    rapidjson::Document json;
    std::wstring name;
};
inline std::optional<SavedGrade> UserGrade(const char* code, const GradeKind& kind)
{
    using namespace Kavro::Data;
    rapidjson::Document empty = Parse(std::string(R"({"codes": {"concrete": ")") + code + "\"}}");
    CPellixData data(empty);
    std::pair<MatType, int> added;
    try
    {
        added = data.AddDefaultGrade(kind.type, kind.subType);
    }
    catch (const std::invalid_argument&)
    {
        return std::nullopt; // the code has no grade of this kind
    }
    const int index = added.second - 1;
    const std::unique_ptr<Design::CConcCodeData> codeData = CodeData(data);
    {
        rapidjson::Document scratch;
        const rapidjson::Value made =
            data.Grade(kind.type, index).toJson(scratch.GetAllocator(), codeData.get());
        rapidjson::Document edit = ExactParse(
            std::string(R"({"material": ")") + kind.list + R"(", "iGrade": )" +
            std::to_string(index) + R"(, "definition": )" + kind.edit(made, *codeData) + "}");
        data.SetGrade(edit, false);
    }
    SavedGrade saved;
    saved.name = data.Grade(kind.type, index).Name();
    rapidjson::Document file(rapidjson::kObjectType);
    data.toJson(file, file.GetAllocator(), true);
    for (const rapidjson::Value& grade : file["materials"][kind.list].GetArray())
        if (to_wstring(grade["name"].GetString()) == saved.name)
            saved.json.CopyFrom(grade, saved.json.GetAllocator());
    EXPECT_TRUE(saved.json.IsObject());
    return saved;
}

} // namespace Kavro::ModelTest::GradeFiles
