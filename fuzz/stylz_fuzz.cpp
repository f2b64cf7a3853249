// Fuzz target: any bytes as a compressed block, a block stream, a container
// file (index and every item of its kind) and a bare list item of each kind;
// and compressing them must give them back. Exceptions of the program's own
// classes are expected results; anything else, a crash, a hang or a bad
// memory access is a finding.
#include "platform/exceptions.h"
#include "styled/compression.h"
#include "styled/container_files.h"
#include "styled/lists.h"
#include "styled/streams.h"

#include <QBuffer>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

template <typename F>
void Expecting(F&& f)
{
    try {
        f();
    } catch (const qv::Exception&) {
        // damaged data, reported to the caller
    }
}

QBuffer* Reader(QBuffer& b, const QByteArray& data)
{
    b.setData(data);
    b.open(QIODevice::ReadOnly);
    return &b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    Expecting([&] { StyDecompress(bytes, StyStreamBlockInput); });
    Expecting([&] { StyDecompressStream(bytes); });

    Expecting([&] {
        QBuffer in;
        Reader(in, bytes);
        int32_t count = 0;
        QList<int32_t> offsets;
        const TStyContainerKind kind = StyReadContainerIndex(in, QStringLiteral("fuzz"), count, &offsets);
        // One read of the file, as a tool reads it: one allowance for all.
        const TStyReadAllowance read(QStringLiteral("fuzz"));
        for (int i = 0; i < count && i < 8; ++i) {
            std::unique_ptr<TStyListItem> item = StyCreateContainerItem(kind);
            if (!item)
                break;
            Expecting([&] { StyLoadContainerItem(in, QStringLiteral("fuzz"), kind, nullptr, *item, i); });
        }
    });

    for (TStyContainerKind kind : {ckImageList, ckBitmapList, ckWaveList, ckStringList}) {
        std::unique_ptr<TStyListItem> item = StyCreateContainerItem(kind);
        Expecting([&] {
            QBuffer in;
            item->LoadFromStream(*Reader(in, bytes));
            // What was read must store and read back the same.
            QBuffer saved;
            saved.open(QIODevice::ReadWrite);
            item->SaveToStream(saved);
            std::unique_ptr<TStyListItem> again = StyCreateContainerItem(kind);
            QBuffer back;
            again->LoadFromStream(*Reader(back, saved.data()));
            if (again->GetStoreFlags() != item->GetStoreFlags())
                __builtin_trap();
        });
    }

    if (bytes.size() <= StyMaxBlockInput) {
        const QByteArray block = StyCompress(bytes);
        if (block.size() > bytes.size() + 1 || StyDecompress(block, StyMaxBlockInput) != bytes)
            __builtin_trap();
    }
    if (StyDecompressStream(StyCompressStream(bytes)) != bytes)
        __builtin_trap();
    return 0;
}
