// The page store: the spilling stream and the linked page records of the
// prepared-report file.
#include "report/page_store.h"

#include "platform/convert.h"
#include "platform/format.h"
#include "platform/regular_file.h"
#include "report/resource_strings.h"
#include "report/splay_compressor.h"

#include <QDir>
#include <QFile>
#include <QTreeWidget>
#include <QtEndian>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// ---- TBRStream ----

TBRStream::TBRStream(int64_t limit)
    : mem_(std::make_unique<TBRMemoryStream>()), memory_(true), limit_(limit)
{
}

TBRStream::TBRStream(const QString& fileName) : openedName_(fileName), memory_(false), limit_(0)
{
    // Opened without waiting, and only a regular file is taken: a fifo
    // would hold the preview for good, a device never end.
    const auto fail = [&fileName](const QString& why) {
        throw EBRError(qv::Format(QString::fromUtf8(SBRFileOpenError), {fileName, why}));
    };
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        fail(BRSystemErrorText(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        fail(BRSystemErrorText(e));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        fail(QString::fromUtf8(SBRNotRegularFile));
    }
    file_ = std::make_unique<QFile>();
    if (!file_->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        fail(file_->errorString());
    }
    fileSize_ = static_cast<int64_t>(st.st_size);
}

TBRStream::~TBRStream()
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    mem_.reset();
    file_.reset(); // the spilled file has no name and goes with its handle; an opened file is only closed
}

int64_t TBRStream::Read(void* buffer, int64_t count)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (memory_)
        return mem_->Read(buffer, count);
    if (count <= 0)
        return 0;
    int64_t n = file_->read(static_cast<char*>(buffer), count);
    return n < 0 ? 0 : n;
}

int64_t TBRStream::Write(const void* buffer, int64_t count)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (memory_) {
        int64_t n = mem_->Write(buffer, count);
        if (mem_->Size() > limit_)
            Spill();
        return n;
    }
    if (count <= 0)
        return 0;
    int64_t n = file_->write(static_cast<const char*>(buffer), count);
    fileSize_ = std::max<int64_t>(fileSize_, file_->pos());
    return n < 0 ? 0 : n;
}

void TBRStream::Spill()
{
    // A file without a name: it goes with the stream, and with the process
    // when that is killed; nothing else in the temp folder is touched.
    int errnum = 0;
    const int fd = qv::OpenAnonymousFile(QDir::tempPath(), "BRP", nullptr, &errnum);
    if (fd < 0)
        throw EBRError(qv::Format(QString::fromUtf8(SBRTempFileError), {BRSystemErrorText(errnum)}));
    auto tmp = std::make_unique<QFile>();
    if (!tmp->open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
        errnum = errno;
        ::close(fd);
        throw EBRError(qv::Format(QString::fromUtf8(SBRTempFileError), {BRSystemErrorText(errnum)}));
    }
    const QByteArray& d = mem_->Data();
    if (tmp->write(d) != d.size())
        throw EBRError(qv::Format(QString::fromUtf8(SBRTempFileError), {BRSystemErrorText(errno ? errno : EIO)}));
    file_ = std::move(tmp);
    fileSize_ = d.size();
    mem_.reset();
    memory_ = false;
}

int64_t TBRStream::Seek(int64_t offset, Origin origin)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (memory_)
        return mem_->Seek(offset, origin);
    const int64_t pos = file_->pos();
    int64_t p = origin == soBeginning ? offset : origin == soCurrent ? pos + offset : fileSize_ + offset;
    // Seeking flushes the file's buffer: each page's record would cost a
    // system call where the next one simply follows it.
    if (p == pos && p >= 0)
        return p;
    if (p < 0 || !file_->seek(p))
        throw EBRError(QString::fromUtf8(SBRSeekError));
    return p;
}

int64_t TBRStream::Size()
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    return memory_ ? mem_->Size() : fileSize_;
}

void TBRStream::CopyTo(TBRByteStream& target)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    Seek(0, soBeginning);
    char buf[10240];
    for (;;) {
        int64_t n = Read(buf, sizeof buf);
        if (n <= 0)
            break;
        target.WriteBuffer(buf, n);
    }
}

// ---- TBROutline ----

void TBROutline::SetTreeView(QTreeWidget* view)
{
    view_ = view;
    if (view_)
        Rebuild();
}

void TBROutline::Add(TBROutlineEntry e)
{
    e.text.truncate(51);
    entries_.push_back(std::move(e));
}

void TBROutline::Clear()
{
    entries_.clear();
    if (view_)
        view_->clear();
}

bool TBROutline::Find(int id, QRect& rect, int& page) const
{
    for (const auto& e : entries_)
        if (e.id == id) {
            rect = e.rect;
            page = e.page;
            return true;
        }
    rect = QRect();
    page = 0;
    return false;
}

void TBROutline::Rebuild()
{
    view_->setUpdatesEnabled(false);
    view_->clear();
    QTreeWidgetItem* last[32] = {};
    for (const auto& e : entries_) {
        int level = std::clamp(e.level, 0, 31);
        QTreeWidgetItem* parent = level > 0 ? last[level - 1] : nullptr;
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(view_);
        item->setText(0, e.text);
        item->setData(0, Qt::UserRole, e.id);
        last[level] = item;
    }
    view_->setUpdatesEnabled(true);
}

// ---- TBRPageList ----

TBRPageList::TBRPageList() = default;
TBRPageList::~TBRPageList() = default;

void TBRPageList::SetStream(std::unique_ptr<TBRStream> s)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    stream_ = std::move(s);
    hint_ = -1;
    fileName_.clear();
}

void TBRPageList::ClearCount()
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    pageCount_ = 0;
    hint_ = -1;
}

void TBRPageList::WriteHeader()
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (!stream_)
        return;
    char h[HeaderSize] = {};
    qToLittleEndian<uint16_t>(3, h);
    qToLittleEndian<uint16_t>(40, h + 2);
    qToLittleEndian<int32_t>(pageCount_, h + 8);
    qToLittleEndian<double>(qv::ToTDateTime(QDateTime::currentDateTime()), h + 16);
    h[25] = compression_ ? 1 : 0;
    stream_->Seek(0, TBRByteStream::soBeginning);
    stream_->WriteBuffer(h, HeaderSize);
    hint_ = -1;
}

void TBRPageList::AddPage(const TBRMetafile& page)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (!stream_)
        return;
    ++pageCount_;
    try {
        if (pageCount_ == 1)
            WriteHeader();
        int64_t start = stream_->Seek(0, TBRByteStream::soEnd);
        // The record in one piece: number, link to its end, page, start.
        QByteArray coded;
        if (compression_) {
            TBRMemoryStream out;
            {
                TBRCompress c(out, true);
                c.CodeBuffer(page.Bytes().constData(), page.Size());
                c.Flush();
            }
            coded = out.Data().left(out.Size());
        }
        const QByteArray& body = compression_ ? coded : page.Bytes();
        const int64_t end = start + 8 + (compression_ ? 4 : 0) + body.size() + 4;
        if (end > INT32_MAX)
            throw EBRError(QString::fromUtf8(SBRWriteError));
        QByteArray record(static_cast<qsizetype>(end - start), Qt::Uninitialized);
        char* p = record.data();
        qToLittleEndian<int32_t>(pageCount_, p);
        qToLittleEndian<int32_t>(static_cast<int32_t>(end), p + 4);
        p += 8;
        if (compression_) {
            qToLittleEndian<int32_t>(static_cast<int32_t>(page.Size()), p);
            p += 4;
        }
        std::memcpy(p, body.constData(), body.size());
        qToLittleEndian<int32_t>(static_cast<int32_t>(start), p + body.size());
        stream_->WriteBuffer(record.constData(), record.size());
        hint_ = end;
    } catch (...) {
        --pageCount_;
        hint_ = -1;
        throw;
    }
}

void TBRPageList::Damaged(int page, const QString& detail) const
{
    QString name = fileName_.isEmpty() ? QStringLiteral("(pages in memory)") : fileName_;
    throw EBRFileDamaged(qv::Format(QString::fromUtf8(SBRDamagedFile), {name, page, detail}), detail);
}

void TBRPageList::SeekToPage(int n)
{
    const int64_t size = stream_->Size();
    const int count = pageCount_;
    auto bad = [&](const char* what) { Damaged(n, QString::fromUtf8(what)); };
    if (n == 1) {
        stream_->Seek(HeaderSize, TBRByteStream::soBeginning);
        return;
    }
    // The record after the one read last is the hint; without one, start from
    // whichever end is nearer.
    if (hint_ < HeaderSize || hint_ > size)
        hint_ = n > count / 2 ? size : HeaderSize;
    if (hint_ == size) {
        // At the end: the last back link leads to the last record.
        if (size < HeaderSize + 12)
            bad(SBRBadPageLink);
        stream_->Seek(size - 4, TBRByteStream::soBeginning);
        int64_t last = stream_->ReadInt32();
        if (last < HeaderSize || last > size - 12)
            bad(SBRBadPageLink);
        hint_ = last;
    }
    int64_t cur = hint_;
    stream_->Seek(cur, TBRByteStream::soBeginning);
    int p = stream_->ReadInt32();
    if (p < 1 || p > count)
        bad(SBRBadPageNumber);
    // Each hop must move in its direction, and no walk is longer than the pages.
    for (int hops = 0; p != n; ++hops) {
        if (hops > count)
            bad(SBRBadPageLink);
        if (n > p) {
            int64_t next = stream_->ReadInt32();
            if (next <= cur + 12 || next > size - 12)
                bad(SBRBadPageLink);
            cur = next;
        } else {
            if (cur - 4 < HeaderSize + 12)
                bad(SBRBadPageLink);
            stream_->Seek(cur - 4, TBRByteStream::soBeginning);
            int64_t prev = stream_->ReadInt32();
            if (prev < HeaderSize || prev > cur - 12)
                bad(SBRBadPageLink);
            cur = prev;
        }
        stream_->Seek(cur, TBRByteStream::soBeginning);
        int q = stream_->ReadInt32();
        if (q < 1 || q > count)
            bad(SBRBadPageNumber);
        // Page numbers must run the way the walk goes.
        if ((n > p && q <= p) || (n < p && q >= p))
            bad(SBRBadPageNumber);
        p = q;
    }
    stream_->Seek(cur, TBRByteStream::soBeginning);
}

std::unique_ptr<TBRMetafile> TBRPageList::GetPage(int n)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (!stream_ || n < 1 || n > pageCount_)
        return nullptr;
    try {
        SeekToPage(n);
        const int64_t size = stream_->Size();
        int64_t start = stream_->Position();
        if (stream_->ReadInt32() != n)
            Damaged(n, QString::fromUtf8(SBRBadPageNumber));
        int64_t next = stream_->ReadInt32();
        if (next < start + 12 || next > size)
            Damaged(n, QString::fromUtf8(SBRBadPageLink));
        const int64_t payload = next - start - 12;
        // A page of a file that was opened is held to a size no page reaches,
        // so a damaged file's record never takes the memory.
        const bool opened = !stream_->FileName().isEmpty();
        if (opened && payload > MaxOpenedPageBytes + 4)
            Damaged(n, QString::fromUtf8(SBRBadPageSize));
        std::unique_ptr<TBRMetafile> mf;
        if (compression_) {
            int64_t plain = stream_->ReadInt32();
            int64_t coded = payload - 4;
            // Every byte costs at least one bit, so the count is bounded by the coded bits.
            if (coded < 0 || plain < TBRMetafile::HeaderSize || plain > coded * 8 || (opened && plain > MaxOpenedPageBytes))
                Damaged(n, QString::fromUtf8(SBRBadPageSize));
            QByteArray codedBytes(static_cast<qsizetype>(coded), Qt::Uninitialized);
            stream_->ReadBuffer(codedBytes.data(), coded);
            TBRMemoryStream in(std::move(codedBytes));
            QByteArray bytes(static_cast<qsizetype>(plain), Qt::Uninitialized);
            TBRCompress c(in, false);
            c.DecodeBuffer(bytes.data(), plain);
            mf = TBRMetafile::FromBytes(std::move(bytes));
        } else {
            mf = TBRMetafile::LoadFromStream(*stream_, payload);
        }
        stream_->Seek(next - 4, TBRByteStream::soBeginning);
        if (stream_->ReadInt32() != start)
            Damaged(n, QString::fromUtf8(SBRBadPageLink));
        hint_ = next;
        return mf;
    } catch (const EBRFileDamaged&) {
        hint_ = -1;
        throw;
    } catch (const EBRError& e) {
        hint_ = -1;
        Damaged(n, e.Message());
    }
}

void TBRPageList::OpenFile(const QString& fileName)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    stream_.reset();
    pageCount_ = 0;
    hint_ = -1;
    auto s = std::make_unique<TBRStream>(fileName);
    const QString notOurs = qv::Format(QString::fromUtf8(SBRNotReportFile), {fileName});
    const int64_t size = s->Size();
    if (size < HeaderSize)
        throw EBRError(notOurs);
    char h[HeaderSize];
    s->ReadBuffer(h, HeaderSize);
    // The older layout has a 124-byte header; its first page's signature then
    // sits at 173. A first page of ours is known by its own header at 136.
    char magic[4] = {};
    if (size >= 140) {
        s->Seek(HeaderSize + 8, TBRByteStream::soBeginning);
        s->ReadBuffer(magic, 4);
    }
    if (size >= 177 && std::memcmp(magic, "BRPG", 4) != 0) {
        char sig[5] = {};
        s->Seek(173, TBRByteStream::soBeginning);
        s->ReadBuffer(sig, 4);
        if (std::strcmp(sig, "EMF") == 0)
            throw EBRError(qv::Format(QString::fromUtf8(SBROldReportFile), {fileName}));
    }
    int32_t count = qFromLittleEndian<int32_t>(h + 8);
    // The smallest record is 12 bytes of links around a page header.
    if (count < 0 || count > (size - HeaderSize) / (12 + 4))
        throw EBRError(notOurs);
    stream_ = std::move(s);
    fileName_ = fileName;
    compression_ = h[25] == 1;
    pageCount_ = count;
    try {
        // Reading the last page walks every link from the first; reading the
        // first too refuses pages that are not ours.
        if (count > 0) {
            stream_->Seek(HeaderSize, TBRByteStream::soBeginning);
            hint_ = HeaderSize;
            GetPage(count);
            GetPage(1);
        }
    } catch (const EBRFileDamaged& e) {
        stream_.reset();
        pageCount_ = 0;
        hint_ = -1;
        fileName_.clear();
        if (e.Detail() == QString::fromUtf8(SBRBadPageData))
            throw EBRError(notOurs);
        throw;
    }
}

void TBRPageList::TakeOver(TBRPageList& other)
{
    std::scoped_lock g(lock_, other.lock_);
    stream_ = std::move(other.stream_);
    pageCount_ = other.pageCount_.load();
    compression_ = other.compression_;
    fileName_ = std::move(other.fileName_);
    hint_ = -1;
    other.pageCount_ = 0;
    other.fileName_.clear();
    other.hint_ = -1;
}

void TBRPageList::SaveToFile(const QString& fileName)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    // The copy goes to a new file that replaces the old one only when whole:
    // the store may be reading from that very file.
    TBRFileStream out(fileName, TBRFileStream::fmCreate);
    // A store without pages has no header yet; the file gets one so that it
    // opens again as an empty report.
    if (stream_ && stream_->Size() == 0)
        WriteHeader();
    hint_ = -1;
    if (stream_)
        stream_->CopyTo(out);
    out.Commit();
}
