#pragma once

// The file header of a project record file: what comes between the record file's signature and
// its first module. It carries the model's titles and the titles of the program that wrote the
// file, so that a reader can tell which version wrote it before it reads any module.
//
// Byte form, as record-file tokens right after the signature:
//   INT     header version (1)
//   STRING  program description ("Pellix 8")
//   STRING  program version ("8.4.0.0")
//   STRING  job title, sub-title, calculation heading, job number, initials (five texts)
//   END
// The header is no module: `CDataFile::ReadHeader` passes over it to the first module header.

#include "VmData/DataFile.h"
#include "VmData/FileStream.h"
#include "VmData/ModelData.h"

namespace Kavro::Data
{

/// Writes the signature and the header of `model` at the start of the file; the file must be
/// empty and in write mode. Returns false (nothing more written) when the stream refuses it.
bool WriteKavroHeader(FileIO::CDataFile& file, const CModelData& model);

/// Reads the header from the start of the file into `model` (titles and program titles) and
/// leaves the position behind it. False, and `model` unchanged, when the file has no
/// signature, the header is garbled or short, or its version is newer than this reader knows.
bool ReadKavroHeader(const FileIO::CDataFile& file, CModelData& model);

/// The same on an open byte file (an MFC `CFile` is one); `type` is the record file's type.
bool ReadKavroHeader(FileIO::CFileStream& file, CModelData& model, int type);

} // namespace Kavro::Data
