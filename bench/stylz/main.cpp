// The lists' LZ block stream beside zlib (compress2 at levels 1 and 6) on
// what the lists really hold: screenshots of a form stored as 24-bit and
// 8-bit bitmap files, text (this program's own sources), a wave file of
// short UI sounds, and random bytes. Per input: compress and decompress
// speed in MB/s of input, output size, and the ratios LZ / zlib from the
// same run. Each run is repeated; the last table gives min / median / max.
//
//   bench_stylz [runs]     (default 3)
#include "bench/common/bench_support.h"
#include "styled/bitmap_file.h"
#include "styled/compression.h"
#include "tests/styled/list_samples.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTableWidget>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

// One input of the benchmark; its name starts every figure's key ("name/method ...") and appears
// in the round-trip error message.
struct Input {
    const char* name;
    QByteArray data;
};

// A form like the program's main window: a grid of runs, a settings group
// and buttons, grabbed as it is drawn.
QImage FormScreenshot()
{
    // The widgets below are created with `form` or `box` as parent, so they are deleted with
    // `form` when this function returns; `form` is never shown, and `grab()` draws it into a
    // pixmap anyway.
    QWidget form;
    form.resize(800, 560);
    auto* grid = new QGridLayout(&form);
    auto* table = new QTableWidget(24, 6, &form);
    table->setHorizontalHeaderLabels({"Name", "Gruppe", "Datum", "Zeit 1", "Zeit 2", "km/h"});
    // Fixed seed, so the times in the grid and with them the screenshot's bytes are the same on
    // every start of the program.
    QRandomGenerator rng(4);
    for (int r = 0; r < 24; ++r) {
        table->setItem(r, 0, new QTableWidgetItem(QStringLiteral("Sportler %1").arg(r + 1)));
        table->setItem(r, 1, new QTableWidgetItem(r % 3 ? "A-Kader" : "Nachwuchs"));
        table->setItem(r, 2, new QTableWidgetItem(QStringLiteral("2024-05-%1").arg(1 + r % 28, 2, 10, QChar('0'))));
        for (int c = 3; c < 6; ++c)
            table->setItem(r, c, new QTableWidgetItem(QString::number(rng.bounded(9000, 14000) / 1000.0, 'f', 3)));
    }
    grid->addWidget(table, 0, 0, 1, 3);
    auto* box = new QGroupBox("Messung", &form);
    auto* boxLayout = new QGridLayout(box);
    for (int i = 0; i < 6; ++i) {
        auto* check = new QCheckBox(QStringLiteral("Buchse %1").arg(i + 1), box);
        check->setChecked(i % 2 == 0);
        boxLayout->addWidget(check, i / 3, i % 3);
    }
    boxLayout->addWidget(new QLabel("Distanz (m):", box), 2, 0);
    boxLayout->addWidget(new QLineEdit("30", box), 2, 1);
    auto* mode = new QComboBox(box);
    mode->addItems({"Normal", "Wettkampf", "Runden"});
    boxLayout->addWidget(mode, 2, 2);
    grid->addWidget(box, 1, 0, 1, 3);
    grid->addWidget(new QPushButton("Messung starten", &form), 2, 0);
    grid->addWidget(new QPushButton("Drucken", &form), 2, 1);
    grid->addWidget(new QPushButton("Beenden", &form), 2, 2);
    // Applies the style before the grab, so the image shows the form as it would be drawn.
    form.ensurePolished();
    return form.grab().toImage();
}

// Concatenates the .cpp and .h files of three source folders in name order; files that cannot be
// opened are skipped.
QByteArray SourceText()
{
    QByteArray text;
    for (const char* folder : {"styled", "report", "app"}) {
        QDir dir(QStringLiteral(QV_SOURCE_DIR "/") + QLatin1String(folder));
        for (const QString& f : dir.entryList({"*.cpp", "*.h"}, QDir::Files, QDir::Name)) {
            QFile file(dir.filePath(f));
            if (file.open(QIODevice::ReadOnly))
                text += file.readAll();
            // Checked after each whole file, so the text can exceed 600,000 bytes by up to the
            // size of the last file read.
            if (text.size() > 600000)
                return text;
        }
    }
    return text;
}

// Three seconds of 16-bit mono at 22050 Hz: clicks and short beeps with
// their decay, silence between them and a little noise.
QByteArray UiSounds()
{
    const int rate = 22050;
    // 3 × 22050 = 66,150 samples.
    const int samples = 3 * rate;
    QRandomGenerator rng(6);
    return stysample::Wave(samples, 1, rate, 1, [&](int i) {
        // A new sound every half second (11,025 samples); only its first 2,756 samples (rate / 8,
        // about 125 ms) sound, the rest is silence.
        const int t = i % (rate / 2);
        if (t >= rate / 8)
            return int16_t(0);
        // Decays with exp(-t / 900); 880 Hz in the first half of the three seconds, 1320 Hz in the
        // second.
        const double v = 14000 * std::exp(-t / 900.0) * std::sin(2 * M_PI * (i < samples / 2 ? 880 : 1320) * t / rate);
        // Adds noise of -2 to +2 (bounded(5) gives 0..4); the peak of 14,000 plus 2 stays inside
        // int16_t.
        return static_cast<int16_t>(std::lround(v) + static_cast<int>(rng.bounded(5)) - 2);
    });
}

QByteArray RandomBytes(int n)
{
    // Fixed seed, so the same 1 MiB of bytes (1 << 20) every run.
    QRandomGenerator rng(9);
    QByteArray b(n, Qt::Uninitialized);
    for (char& c : b)
        c = static_cast<char>(rng.bounded(256));
    return b;
}

QByteArray ZCompress(const QByteArray& data, int level)
{
    // compressBound is zlib's worst-case output size; compress2 then sets `len` to the bytes it
    // wrote, and the buffer is cut to that.
    uLongf len = compressBound(static_cast<uLong>(data.size()));
    QByteArray out(static_cast<qsizetype>(len), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(data.constData()),
              static_cast<uLong>(data.size()), level);
    out.truncate(static_cast<qsizetype>(len));
    return out;
}

// zlib's stream does not store the original length, so the caller passes it and the output buffer
// is made exactly that size; `len` comes back as the bytes written.
QByteArray ZDecompress(const QByteArray& z, qsizetype size)
{
    QByteArray out(size, Qt::Uninitialized);
    uLongf len = static_cast<uLongf>(size);
    uncompress(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(z.constData()),
               static_cast<uLong>(z.size()));
    out.truncate(static_cast<qsizetype>(len));
    return out;
}

// MB of input per second for `f`, repeated for at least 0.3 s.
template <typename F>
double Speed(qsizetype inputBytes, F&& f)
{
    QElapsedTimer t;
    t.start();
    int n = 0;
    // Runs `f` at least once and until 0.3 s have passed; e.g. 1,048,576 bytes 30 times in 0.31 s
    // gives 31,457,280 / 0.31 / 1e6 ≈ 101.5 MB/s.
    do {
        f();
        ++n;
    } while (t.nsecsElapsed() < 300000000);
    // Decompression speed is also counted in bytes of the original input, not of the packed data.
    return static_cast<double>(inputBytes) * n / (t.nsecsElapsed() / 1e9) / 1e6;
}

struct Method {
    const char* name;
    std::function<QByteArray(const QByteArray&)> compress;
    // Takes the original size as well, because ZDecompress needs it; the lz entry ignores it.
    std::function<QByteArray(const QByteArray&, qsizetype)> decompress;
};

// One run: every figure by "input/what".
std::map<std::string, double> Run(const std::vector<Input>& inputs, const std::vector<Method>& methods, bool print)
{
    std::map<std::string, double> fig;
    if (print)
        std::printf("%-14s %9s | %-6s %9s %8s %9s\n", "input", "bytes", "method", "out", "MB/s in", "MB/s out");
    for (const Input& in : inputs) {
        for (const Method& m : methods) {
            const QByteArray packed = m.compress(in.data);
            // Every method must give the exact input back before it is timed; otherwise the
            // program exits with 1.
            if (m.decompress(packed, in.data.size()) != in.data) {
                std::fprintf(stderr, "%s: %s does not give the input back\n", in.name, m.name);
                std::exit(1);
            }
            const double c = Speed(in.data.size(), [&] { m.compress(in.data); });
            const double d = Speed(in.data.size(), [&] { m.decompress(packed, in.data.size()); });
            const std::string key = std::string(in.name) + '/' + m.name;
            // Packed size as a percentage of the input: 524,288 bytes out of 1,048,576 gives 50.
            fig[key + " size %"] = 100.0 * packed.size() / in.data.size();
            fig[key + " compress MB/s"] = c;
            fig[key + " decompress MB/s"] = d;
            if (print)
                std::printf("%-14s %9lld | %-6s %9lld %8.1f %9.1f\n", in.name, static_cast<long long>(in.data.size()),
                            m.name, static_cast<long long>(packed.size()), c, d);
        }
        // The ratios read the figures stored above for the same input, so each ratio comes from
        // one run; e.g. lz at 40 % and zlib6 at 32 % gives a size ratio of 1.25.
        const std::string lz = std::string(in.name) + "/lz";
        for (const char* z : {"zlib1", "zlib6"}) {
            const std::string zk = std::string(in.name) + '/' + z;
            fig[lz + " : " + z + " size"] = fig[lz + " size %"] / fig[zk + " size %"];
            fig[lz + " : " + z + " compress speed"] = fig[lz + " compress MB/s"] / fig[zk + " compress MB/s"];
            fig[lz + " : " + z + " decompress speed"] = fig[lz + " decompress MB/s"] / fig[zk + " decompress MB/s"];
        }
    }
    return fig;
}

} // namespace

int main(int argc, char** argv)
{
    qvbench::HeadlessUnlessChosen();
    QApplication app(argc, argv);
    // atoi gives 0 for a non-number, which the check below rejects.
    const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
    if (runs < 1) {
        std::fprintf(stderr, "usage: bench_stylz [runs]\n");
        return 2;
    }
    // One screenshot feeds both bitmap inputs, so they differ only in how StyDIBImage stores it.
    const QImage shot = FormScreenshot();
    const std::vector<Input> inputs = {
        {"form 24-bit", StyDIBImage(shot, 0)},
        {"form 8-bit", StyDIBImage(shot, 256)},
        {"source text", SourceText()},
        {"ui sounds wav", UiSounds()},
        {"random", RandomBytes(1 << 20)},
    };
    // Method names must be "lz", "zlib1" and "zlib6", since Run builds its ratio keys from these
    // names.
    const std::vector<Method> methods = {
        {"lz", [](const QByteArray& d) { return StyCompressStream(d); },
         [](const QByteArray& s, qsizetype) { return StyDecompressStream(s); }},
        {"zlib1", [](const QByteArray& d) { return ZCompress(d, 1); }, ZDecompress},
        {"zlib6", [](const QByteArray& d) { return ZCompress(d, 6); }, ZDecompress},
    };

    // Each key collects one value per run; being a std::map, the final table is printed sorted by
    // key.
    std::map<std::string, std::vector<double>> all;
    for (int r = 1; r <= runs; ++r) {
        std::printf("run %d\n", r);
        for (const auto& [key, v] : Run(inputs, methods, true))
            all[key].push_back(v);
    }
    std::printf("\nratios lz : zlib from each run (size: smaller is better; speed: larger is better), "
                "and every figure as min / median / max of %d runs\n", runs);
    // Every figure, ratios included, is reported as min / median / max over the runs.
    for (const auto& [key, v] : all) {
        const qvbench::Spread s = qvbench::SpreadOf(v);
        std::printf("%-44s %9.3f %9.3f %9.3f\n", key.c_str(), s.min, s.median, s.max);
    }
    return 0;
}
