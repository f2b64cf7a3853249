#pragma once
// The page store of the report engine.
//  - TBRStream: stays in memory up to MemoryLimit bytes, then moves itself to
//    one temporary file without a name, gone with the stream (and with the
//    process, however it ends).
//  - TBRPageList: linked page records in that stream; its bytes are the
//    prepared-report file.
// Locks: page list first, then stream; never the other way round.
#include "report/canvas.h"
#include "report/byte_stream.h"
#include "report/error.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class QFile;
class QTreeWidget;

// A stored page that cannot be read: the message names the file and the page.
class EBRFileDamaged : public EBRError {
public:
    EBRFileDamaged(QString message, QString detail) : EBRError(std::move(message)), detail_(std::move(detail)) {}
    const QString& Detail() const { return detail_; }

private:
    QString detail_;
};

class TBRStream : public TBRByteStream {
public:
    // In memory until the size passes `limit` bytes.
    explicit TBRStream(int64_t limit);
    // Opens an existing file for reading; raises EBRError when it cannot.
    explicit TBRStream(const QString& fileName);
    ~TBRStream() override;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, Origin origin) override;
    int64_t Size() override;
    // Copies the whole stream from its start, in blocks of 10240 bytes.
    void CopyTo(TBRByteStream& target);

    bool InMemory() const { return memory_; }
    int64_t MemoryLimit() const { return limit_; }
    QString FileName() const { return openedName_; }

private:
    void Spill();

    std::recursive_mutex lock_; // CopyTo calls Read and Seek under the same lock
    std::unique_ptr<TBRMemoryStream> mem_;
    QString openedName_;
    std::unique_ptr<QFile> file_;
    bool memory_;
    int64_t limit_;
    int64_t fileSize_ = 0; // the file's size, known without flushing its buffer
};

struct TBROutlineEntry {
    QString text;  // at most 51 characters
    int level = 0;
    QRect rect;
    int page = 0;
    int id = 0;
};

class TBROutline {
public:
    void SetTreeView(QTreeWidget* view);
    void Add(TBROutlineEntry e);
    void Clear();
    // Rectangle and page of an entry; zeroes when absent.
    bool Find(int id, QRect& rect, int& page) const;
    const std::vector<TBROutlineEntry>& Entries() const { return entries_; }

private:
    void Rebuild();
    std::vector<TBROutlineEntry> entries_;
    QPointer<QTreeWidget> view_;
};

class TBRPageList {
public:
    static constexpr int HeaderSize = 128;
    // The most a page of an opened file may take, stored and unpacked: many
    // times what a page with full-page pictures needs.
    static constexpr int64_t MaxOpenedPageBytes = int64_t(96) << 20;

    TBRPageList();
    ~TBRPageList();

    void AddPage(const TBRMetafile& page);
    // Page n, or nullptr when n is not a stored page. A damaged record raises
    // EBRError naming the file and the page.
    std::unique_ptr<TBRMetafile> GetPage(int n);
    void WriteHeader();
    // Refuses files that are not ours, of the older layout, or damaged.
    void OpenFile(const QString& fileName);
    // Takes the stream, page count and compression of `other` (which is left
    // without pages): a file checked by another list replaces these pages.
    void TakeOver(TBRPageList& other);
    void SaveToFile(const QString& fileName);
    void ClearCount();
    void SetCompression(bool on) { compression_ = on; }
    bool Compression() const { return compression_; }
    int PageCount() const { return pageCount_; }

    void SetStream(std::unique_ptr<TBRStream> s);
    TBRStream* Stream() { return stream_.get(); }
    TBROutline& Outline() { return outline_; }

    void Lock() { lock_.lock(); }
    void Unlock() { lock_.unlock(); }

private:
    void SeekToPage(int n);
    [[noreturn]] void Damaged(int page, const QString& detail) const;

    std::recursive_mutex lock_;
    bool compression_ = false;
    std::atomic<int> pageCount_{0};
    std::unique_ptr<TBRStream> stream_;
    TBROutline outline_;
    int64_t hint_ = -1; // start of the record after the one read last, -1 unknown
    QString fileName_;
};
