#pragma once

#include "PxExport.h"
#include "VmData/CConcCode.h"
#include "VmData/Enums.h"
#include "model/Deformation.h"
#include "results/CaseDetails.h"

#include <rapidjson/document.h>

namespace Kavro
{

/// Writes one case's strength and serviceability details into the case object the page gets.
/// Numbers are written as the details hold them (base units); +infinity of a utilisation, a
/// moment ratio or a crack width is written as the largest double, 1.7976931348623157e308, and
/// "-" stands for an undefined neutral axis. Members are appended, each key once.
class PELLIXLOGIC_API CaseResultsJsonBuilder
{
public:
    /// `code` and `allocator` must outlive the builder; `hasConcreteComponent` tells whether
    /// the task includes a concrete component.
    CaseResultsJsonBuilder(const Data::Design::CConcCode& code,
                           rapidjson::Document::AllocatorType& allocator,
                           bool hasConcreteComponent);

    void AddUlsCaseResultsToJson(rapidjson::Value& value, const Data::Pellix9::CaseULSDetails& uls,
                                 const Data::LoadAction& loadAction);
    void AddSlsCaseResultsToJson(rapidjson::Value& value, const Data::Pellix9::CaseSLSDetails& sls,
                                 const Data::LoadAction& loadAction);

private:
    void AddUlsResultsForce(rapidjson::Value& value, const Data::Pellix9::CaseULSDetails& uls);
    void AddUlsResultsDeformation(rapidjson::Value& value,
                                  const Data::Pellix9::CaseULSDetails& uls);
    void AddZeta(rapidjson::Value& value, double zeta);
    void AddNeutralAxisInfo(rapidjson::Value& value, const Data::Pellix9::Deformation& deformation);

    const Data::Design::CConcCode& m_code;
    rapidjson::Document::AllocatorType& m_allocator;
    bool m_has_concrete_component;
};

} // namespace Kavro
