#pragma once

#include <string>

namespace Kavro::Data::Pellix9
{

/// What opening a project file gave: whether the file was read into the document, whether the
/// grades read need migrating (the document's answer after reading), what the user should be
/// told about a file that did open, one line per point (members of a project file whose JSON
/// type was wrong and were ignored, or an older project whose modules could not all be read;
/// empty otherwise), and whether the file was an older (record-structured) project read by the
/// legacy reader, which is never written back in its own format. False, false, empty and false
/// on every failure.
struct FileIOAttributes
{
    bool opened = false;
    bool gradeMigrationRequired = false;
    std::string warnings;
    bool legacyFile = false;
};

} // namespace Kavro::Data::Pellix9
