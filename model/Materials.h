#pragma once

#include "PxExport.h"
#include "VmData/CConcCodeData.h"
#include "VmData/CMatConc.h"
#include "VmData/CMatCurveParam.h"
#include "VmData/CMatFrp.h"
#include "VmData/CMatRebar.h"
#include "VmData/CMatSteel.h"
#include "VmData/Enums.h"
#include "VmUtil/KavroString.h"
#include "VmUtil/MatType.h"

#include <rapidjson/document.h>

#include <vector>

namespace Kavro::Data::Pellix9
{

/// The material grades of a project: four ordered lists, one per kind. A grade's position in its
/// list is its grade index (from 0), by which section components refer to it; the design code's
/// standard grades come first. Grades are held by value; copying copies the lists.
struct PXDATA_API Materials
{
    Materials() = default;
    Materials(const Materials&) = default;
    Materials& operator=(const Materials&) = default;
    /// Builds the lists from the arrays "concrete", "reinforcement", "steel" and "frp" of a
    /// project file's "materials" object, each object element by the grade's own reader with
    /// `code`. Elements that are not objects are skipped; a missing key or a value that is not an
    /// array leaves that list empty, and a value that is not an object gives four empty lists.
    /// @throws what a grade reader throws; nothing is kept then.
    Materials(const rapidjson::Value& json, Design::CConcCodeData* code);

    /// Index of the first grade of `type` (1 steel, 2 concrete, 5 FRP, 6 reinforcement) named
    /// `name` (exact, case-sensitive); a reinforcement grade also matches by its label. -1 for
    /// an empty name, another type or no match.
    int GradeIndex(MatType type, KavroString<wchar_t> name) const;

    /// All grades with their curves and the material models the code offers, for the page:
    /// {"concrete", "reinforcement", "steel", "frp"}, each {"grades": [{"definition",
    /// "curves"}...], "models": ...}. `code` must not be null.
    rapidjson::Value toJson(rapidjson::Document::AllocatorType& allocator,
                            Design::CConcCodeData* code) const;

    std::vector<Design::CMatConc> concrete;
    std::vector<Design::CMatRebar> reinforcement;
    std::vector<Design::CMatSteel> steel;
    std::vector<Design::CMatFrp> frp;
};

/// The serviceability curve of a concrete grade modified for creep.
struct PXDATA_API CreepCurve
{
    /// The grade's SLS curve rebuilt by `code` for its SLS models with load state SLS, `term`,
    /// `tension`, creep coefficient `creep` and `ratio` (the task's Mq/Mg); a curve without
    /// segments when the code cannot build it. The grade itself is not changed.
    static Design::CMatCurveParam Curve(const Design::CConcCodeData* code,
                                        const Design::CMatConc& grade, LoadTerm term,
                                        MatTension tension, double creep, double ratio);
    /// The same for the long term with the tension of uncracked analyses.
    static Design::CMatCurveParam Curve(const Design::CConcCodeData* code,
                                        const Design::CMatConc& grade, double creep, double ratio);
};

} // namespace Kavro::Data::Pellix9
