#pragma once
// The command-line words every tool treats alike: "--help" (or "-h") asks
// for the usage, which goes to stdout with exit code 0; and a file or folder
// name never starts with "-", so that a misplaced option is not taken for a
// file to read, write or create.
#include <QString>
#include <QStringList>
#include <cstdio>

namespace qvtool {

inline bool IsHelpWord(const QString& a) { return a == QLatin1String("--help") || a == QLatin1String("-h"); }

// args as QCoreApplication::arguments() gives them (the program first).
inline bool AsksForHelp(const QStringList& args)
{
    for (qsizetype i = 1; i < args.size(); ++i)
        if (IsHelpWord(args[i]))
            return true;
    return false;
}

inline bool AsksForHelp(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (IsHelpWord(QString::fromLocal8Bit(argv[i])))
            return true;
    return false;
}

inline bool IsPathWord(const QString& a) { return !a.isEmpty() && !a.startsWith(QLatin1Char('-')); }

// The usage: asked for on stdout (0), after a wrong command line on stderr (2).
inline int PrintUsage(const char* text, bool asked)
{
    std::fputs(text, asked ? stdout : stderr);
    return asked ? 0 : 2;
}

} // namespace qvtool
