#pragma once

#include "PxExport.h"

#include <boost/uuid/uuid.hpp>
#include <rapidjson/document.h>

#include <optional>
#include <string>

namespace Kavro::Data
{

/// The identity of one version of a model and its ancestry: the version's own id, the id of the
/// version it was derived from, and the id of the model's first version, which all descendants
/// keep.
///
/// Random ids are version-4 UUIDs drawn from one process-wide generator seeded from the
/// system's random device; drawing is serialised, so identities may be made on any thread.
class PXDATA_API ModelId
{
public:
    /// A fresh identity: a random root id and a second random id for this version; no parent.
    ModelId();
    ModelId(boost::uuids::uuid id, std::optional<boost::uuids::uuid> parent,
            boost::uuids::uuid root);
    /// Reads {"modelId", "parentModelId", "rootModelId"}, each UUID text. Ids start nil and the
    /// parent empty; a member that is missing or not a string leaves its id so, and a value that
    /// is not an object gives that all-nil identity.
    /// @throws boost::bad_lexical_cast when a member's text is not a UUID.
    explicit ModelId(const rapidjson::Value& json);

    ModelId(const ModelId&) = default;
    ModelId(ModelId&&) = default;
    ModelId& operator=(const ModelId&) = default;
    ModelId& operator=(ModelId&&) = default;

    /// {"modelId", "parentModelId" (only with a parent), "rootModelId"}: 36-character
    /// lower-case UUID texts.
    rapidjson::Value toJson(rapidjson::Document::AllocatorType& allocator) const;

    /// The identity of a version derived from this one: a new random id, this id as parent,
    /// the same root.
    ModelId CreateChildModelId() const;

    const boost::uuids::uuid& GetModelId() const { return m_id; }
    const std::optional<boost::uuids::uuid>& GetParentModelId() const { return m_parent_id; }
    const boost::uuids::uuid& GetRootModelId() const { return m_root_id; }

    bool operator==(const ModelId& other) const = default;

private:
    boost::uuids::uuid m_id;
    std::optional<boost::uuids::uuid> m_parent_id;
    boost::uuids::uuid m_root_id;
};

/// The 36-character lower-case text of a UUID ("xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx").
PXDATA_API std::string UuidText(const boost::uuids::uuid& id);

} // namespace Kavro::Data
