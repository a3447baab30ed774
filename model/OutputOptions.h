#pragma once

#include "PxExport.h"

#include <rapidjson/document.h>

namespace Kavro::Data::Pellix9
{

/// Which results of a case the facade works out and shows. JSON members are optional; a member
/// that is not a JSON bool leaves its default.
class PXDATA_API BaseOutputOptions
{
public:
    virtual ~BaseOutputOptions() = default;
    /// The selections as a JSON object of bools, in a fixed order.
    virtual rapidjson::Value toJson(rapidjson::Document::AllocatorType& allocator) const = 0;
    /// True when at least one selection counts as selected.
    virtual bool IsAnyOptionSelected() const = 0;

    /// Sets `setting` from member `key` of `json` when that member exists and is a JSON bool;
    /// leaves it unchanged otherwise.
    static void SetSettingFromJson(bool& setting, const rapidjson::Value& json, const char* key);

protected:
    BaseOutputOptions() = default;
    BaseOutputOptions(const BaseOutputOptions&) = default;
    BaseOutputOptions& operator=(const BaseOutputOptions&) = default;
};

/// Strength results selected for each case.
class PXDATA_API UlsOutputOptions : public BaseOutputOptions
{
public:
    /// "loads" selected, everything else not.
    UlsOutputOptions() = default;
    /// Every selection, point results included, set to `flag`.
    explicit UlsOutputOptions(bool flag);
    /// Defaults, then each key present as a JSON bool.
    explicit UlsOutputOptions(const rapidjson::Value& json);
    UlsOutputOptions(const UlsOutputOptions&) = default;
    UlsOutputOptions& operator=(const UlsOutputOptions&) = default;
    ~UlsOutputOptions() override = default;

    rapidjson::Value toJson(rapidjson::Document::AllocatorType& allocator) const override;
    /// Any selection except "reductionFactor" (which alone shows nothing).
    bool IsAnyOptionSelected() const override;

    bool pointResults = false; ///< stress and strain at key points and bars; has no JSON key
    bool loads = true;
    bool deformations = false;
    bool neutralAxis = false;
    bool loadAtFailure = false;
    bool failureDeformations = false;
    bool utilisation = false;
    bool reductionFactor = false;
    bool concrete = false;
    bool rebar = false;
};

/// Serviceability results selected for each case.
class PXDATA_API SlsOutputOptions : public BaseOutputOptions
{
public:
    /// Nothing selected.
    SlsOutputOptions() = default;
    /// Every selection, point results included, set to `flag`.
    explicit SlsOutputOptions(bool flag);
    /// All false, then each key present as a JSON bool.
    explicit SlsOutputOptions(const rapidjson::Value& json);
    SlsOutputOptions(const SlsOutputOptions&) = default;
    SlsOutputOptions& operator=(const SlsOutputOptions&) = default;
    ~SlsOutputOptions() override = default;

    rapidjson::Value toJson(rapidjson::Document::AllocatorType& allocator) const override;
    bool IsAnyOptionSelected() const override;

    bool deformationsUncracked = false;
    bool deformationsCracked = false;
    bool interpolatedDeformations = false;
    bool stiffness = false;
    bool cracking = false;
    bool neutralAxis = false;
    bool loadsUncracked = false;
    bool loadsCracked = false;
    bool pointResults = false; ///< point, bar and crack results; has no JSON key
    bool concrete = false;
    bool rebar = false;
};

/// The result selections of a task: strength half, then serviceability half.
struct PXDATA_API OutputOptions
{
    UlsOutputOptions uls;
    SlsOutputOptions sls;

    OutputOptions() = default;
    /// Every selection of both halves set to `flag`.
    explicit OutputOptions(bool flag);
    OutputOptions(bool ulsFlag, bool slsFlag);
    /// Defaults; a half whose key ("uls", "sls") is an object is read from it.
    explicit OutputOptions(const rapidjson::Value& json);

    /// {"uls": ..., "sls": ...}.
    rapidjson::Value toJson(rapidjson::Document::AllocatorType& allocator) const;
};

} // namespace Kavro::Data::Pellix9
