#pragma once
// The framework's texts (UTF-8 bytes in a CString) and Qt's, both ways without loss. File names on
// this system are bytes, not always UTF-8 (a name in Latin-1 from an old archive, say): each byte
// that is no part of a well-formed UTF-8 sequence becomes the lone surrogate U+DC80..U+DCFF in
// Qt's text and the same byte again on the way back, so such a name still names its file.

#include <QString>

#include <string>

QString TextOfBytes(const std::string& bytes);
std::string BytesOfText(const QString& text);
