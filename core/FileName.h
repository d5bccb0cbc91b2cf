// File names between the program's texts and the file system. Names are bytes in the file
// system's encoding (wxConvFile, UTF-8 here), never Latin-1: Latin-1 is for file contents and
// device bytes only, and a name such as "café.qvi" must reach open() as the bytes the folder
// holds.
#pragma once

#include <wx/string.h>

#include <string>

// The bytes to hand to open(), stat() and the like.
std::string FileNameBytes(const wxString& name);
// The text of a name the file system gave (or that FileNameBytes made). Bytes the encoding
// cannot read are shown as Latin-1 rather than dropped.
wxString FileNameText(const std::string& bytes);
