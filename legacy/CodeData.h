#pragma once

// The design-code data objects of the older project model: one class per code edition, all
// made from one template over the data library's code data. The code data never changes after
// construction, so a copy is the same code's data made afresh, and assignment between objects
// of one class has nothing to change.

#include "VmData/CConcCodeData.h"

namespace Kavro::Data::Design
{

template <int CodeNumber> class CLegacyCodeData : public CConcCodeData
{
public:
    static constexpr int kCode = CodeNumber;
    CLegacyCodeData() : CConcCodeData(CodeNumber) {}
    CLegacyCodeData(const CLegacyCodeData&) : CConcCodeData(CodeNumber) {}
    CLegacyCodeData& operator=(const CLegacyCodeData&) { return *this; }
    ~CLegacyCodeData() override = default;
};

using CACI318_02 = CLegacyCodeData<3>;
using CACI318_05 = CLegacyCodeData<17>;
using CACI318_08 = CLegacyCodeData<21>;
using CACI318_11 = CLegacyCodeData<24>;
using CACI318_14 = CLegacyCodeData<33>;
using CACI318M_02 = CLegacyCodeData<9>;
using CACI318M_05 = CLegacyCodeData<18>;
using CACI318M_08 = CLegacyCodeData<22>;
using CACI318M_11 = CLegacyCodeData<25>;
using CACI318M_14 = CLegacyCodeData<34>;
using CAS3600_01 = CLegacyCodeData<4>;
using CAS3600_09 = CLegacyCodeData<23>;
using CBS8110_85 = CLegacyCodeData<10>;
using CBS8110_97 = CLegacyCodeData<5>;
using CBS8110_05 = CLegacyCodeData<11>;
using CHKCP_87 = CLegacyCodeData<8>;
using CHKCP_04 = CLegacyCodeData<12>;
using CHKCP_07 = CLegacyCodeData<16>;
using CBS5400 = CLegacyCodeData<6>;
using CBS5400_IAN70_06 = CLegacyCodeData<15>;
using CHKSDM_02 = CLegacyCodeData<13>;
using CEC2_04 = CLegacyCodeData<7>;
using CEC2_DE_04 = CLegacyCodeData<38>;
using CEC2_DK_04 = CLegacyCodeData<39>;
using CEC2_ES_04 = CLegacyCodeData<40>;
using CEC2_FR_04 = CLegacyCodeData<42>;
using CEC2_GB_04 = CLegacyCodeData<43>;
using CEC2_IT_04 = CLegacyCodeData<45>;
using CEC2_NL_04 = CLegacyCodeData<46>;
using CEC2_SG_04 = CLegacyCodeData<49>;
using CBS_EC2_PD_06 = CLegacyCodeData<19>;
using CBS_EC2_PD_10 = CLegacyCodeData<20>;
using CIS456_2000 = CLegacyCodeData<14>;
using CCSA_A23_3_04 = CLegacyCodeData<30>;
using CCSA_A23_3_14 = CLegacyCodeData<31>;
using CCSA_S6_14 = CLegacyCodeData<32>;
using CIRC112_2011 = CLegacyCodeData<28>;
using CIRSBridge_97 = CLegacyCodeData<27>;

} // namespace Kavro::Data::Design
