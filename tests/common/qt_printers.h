#pragma once
// How a failed assertion prints Qt's texts, lists and byte arrays: as
// readable quoted text instead of gtest's raw object bytes. Every test
// program gets this file first (see tests/CMakeLists.txt), so every
// comparison of these types prints the same way.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '{';
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i)
            *os << ", ";
        PrintTo(list[i], os);
    }
    *os << '}';
}

// Printable ASCII as it is, every other byte as \xHH: blobs and encoded
// texts show which byte differs.
inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << '"';
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
            *os << ch;
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            *os << hex;
        }
    }
    *os << "\" (" << bytes.size() << " bytes)";
}
