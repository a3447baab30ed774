#pragma once

// Helpers shared by the tests of the project model.

#include "VmUtil/Unit.h"
#include "VmUtil/Vec.h"
#include "model/PellixLoad.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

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

} // namespace Kavro::ModelTest
