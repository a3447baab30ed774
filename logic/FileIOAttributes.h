#pragma once

namespace Kavro::Data::Pellix9
{

/// What opening a project file gave: whether the file was read into the document, and whether
/// the grades read need migrating (the document's answer after reading). Both false on every
/// failure.
struct FileIOAttributes
{
    bool opened = false;
    bool gradeMigrationRequired = false;
};

} // namespace Kavro::Data::Pellix9
