#pragma once

// Helpers shared by the tests of the project model.

#include "VmData/CConcCodeData.h"
#include "VmUtil/Json.h"
#include "VmUtil/Unit.h"
#include "VmUtil/Vec.h"
#include "model/CPellixData.h"
#include "model/PellixLoad.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <memory>
#include <string>

namespace Kavro::ModelTest
{

/// The document of `text`, which must parse.
inline rapidjson::Document Parse(const std::string& text)
{
    rapidjson::Document document;
    document.Parse(text.c_str());
    EXPECT_FALSE(document.HasParseError()) << text;
    return document;
}

/// Force kN (0.001), length m: moments in kN·m (0.001).
inline Data::CUnit KnmUnits()
{
    Data::CUnit units;
    units.SetUnitkNm();
    return units;
}

inline Data::Pellix9::PellixLoad Load(double fx, double myy, double mzz)
{
    return Data::Pellix9::PellixLoad(Vec3<double>(fx, myy, mzz));
}

/// The UTF-8 JSON text of `value`.
inline std::string Text(const rapidjson::Value& value)
{
    return Util::JSONUtility::GetJsonStringUtf8(value);
}

/// The code data of the document's concrete code.
inline std::unique_ptr<Data::Design::CConcCodeData> CodeData(const Data::CPellixData& data)
{
    return std::unique_ptr<Data::Design::CConcCodeData>(
        Data::Design::ConcCodePtr(data.concreteCode().Code()));
}

/// The grade's own JSON, as the project file stores it.
template <class Grade>
rapidjson::Document Definition(const Grade& grade, const Data::Design::CConcCodeData& code)
{
    rapidjson::Document json;
    rapidjson::Value value = grade.toJson(json.GetAllocator(), &code);
    json.CopyFrom(value, json.GetAllocator());
    return json;
}

} // namespace Kavro::ModelTest
