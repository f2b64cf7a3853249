// List items and containers: the stored header and content of each kind,
// compressed and not, the container stream with its index, damaged item
// data, change reports, and the global container with its stored names.
#include "styled/bitmap_file.h"
#include "styled/compression.h"
#include "styled/errors.h"
#include "styled/lists.h"
#include "styled/streams.h"
#include "tests/styled/list_samples.h"

#include <QBuffer>
#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace {

// Saves the item into a fresh buffer and returns every byte written.
QByteArray Saved(const TStyListItem& item)
{
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    item.SaveToStream(b);
    return b.data();
}

// Loads `bytes` into `item` and answers whether every byte was used.
bool Load(TStyListItem& item, const QByteArray& bytes)
{
    QBuffer b;
    b.setData(bytes);
    b.open(QIODevice::ReadOnly);
    item.LoadFromStream(b);
    // atEnd means the load read every byte given. Tests use this to catch content read short.
    return b.atEnd();
}

QByteArray Saved(const TStyCustomContainer& c, bool indexed)
{
    QBuffer b;
    b.open(QIODevice::ReadWrite);
    c.SaveToStream(b, indexed);
    return b.data();
}

void Load(TStyCustomContainer& c, const QByteArray& bytes, bool indexed)
{
    QBuffer b;
    b.setData(bytes);
    b.open(QIODevice::ReadOnly);
    c.LoadFromStream(b, indexed);
}

using stysample::Le32;

// An image list item of `count` images of 4 x 3 pixels, put in the way the
// operations that add images will.
class FilledImageList : public TStyImageListItem {
public:
    FilledImageList(int count, bool masked)
    {
        SetWidth(4);
        SetHeight(3);
        SetMasked(masked);
        // The strip is 4 x count wide, one 4 x 3 cell per image, and the mask strip is as wide.
        // RebuildEntries then makes one entry per cell; the third entry starts at x = 8.
        ImageStripRef() = stysample::Picture(4 * count, 3);
        if (masked)
            MaskStripRef() = stysample::MonoPicture(4 * count, 3);
        RebuildEntries(count);
    }
};

// make builds a fresh, filled item. same compares the content the header does not cover.
// contentFlags are the bits the first stored byte must carry for that content.
struct KindCase {
    const char* what;
    std::function<std::unique_ptr<TStyListItem>()> make;
    uint8_t contentFlags; // beyond compressed, description and ident
    std::function<bool(const TStyListItem&, const TStyListItem&)> same;
};

template <typename T>
const T& As(const TStyListItem& i)
{
    return static_cast<const T&>(i);
}

std::vector<KindCase> Kinds()
{
    // Image and format are copied into the returned factory, so each call builds a new, equal
    // item. The test needs two per case: one saved and one loaded over.
    auto bitmap = [](QImage img, TStySavePixelFormat f) {
        return [img, f] {
            auto i = std::make_unique<TStyBitmapListItem>();
            i->SetBitmap(img);
            i->SetPixelFormat(f);
            return std::unique_ptr<TStyListItem>(std::move(i));
        };
    };
    auto sameBitmap = [](const TStyListItem& a, const TStyListItem& b) {
        return As<TStyBitmapListItem>(a).PixelFormat() == As<TStyBitmapListItem>(b).PixelFormat()
            && stysample::SamePixels(As<TStyBitmapListItem>(a).Bitmap(), As<TStyBitmapListItem>(b).Bitmap());
    };
    auto imageList = [](int count, bool masked, TStySavePixelFormat f) {
        return [=] {
            auto i = std::make_unique<FilledImageList>(count, masked);
            // AllocBy 7 is set here so the round trip must carry it; sameImages compares it.
            i->SetAllocBy(7);
            i->SetPixelFormat(f);
            return std::unique_ptr<TStyListItem>(std::move(i));
        };
    };
    auto sameImages = [](const TStyListItem& x, const TStyListItem& y) {
        const auto& a = As<TStyImageListItem>(x);
        const auto& b = As<TStyImageListItem>(y);
        return a.Width() == b.Width() && a.Height() == b.Height() && a.AllocBy() == b.AllocBy()
            && a.Masked() == b.Masked() && a.Entries() == b.Entries() && a.PixelFormat() == b.PixelFormat()
            && stysample::SamePixels(a.ImageStrip(), b.ImageStrip()) && stysample::SamePixels(a.MaskStrip(), b.MaskStrip());
    };
    auto wave = [] {
        auto i = std::make_unique<TStyWaveListItem>();
        i->Wave()->SetData(stysample::Wave(2000));
        return std::unique_ptr<TStyListItem>(std::move(i));
    };
    auto strings = [](QStringList lines) {
        return [lines] {
            auto i = std::make_unique<TStyStringListItem>();
            i->SetItems(lines);
            return std::unique_ptr<TStyListItem>(std::move(i));
        };
    };
    // Content bits follow what is stored. An empty bitmap has no sfContent, only its format bit.
    // Image lists get no sfContent, only a format bit at 8 bits.
    return {
        {"bitmap, own depth", bitmap(stysample::Picture(9, 7), spfDefault), sfContent, sameBitmap},
        {"bitmap, 1 bit", bitmap(stysample::MonoPicture(9, 7), spfMono), sfContent | sfMono, sameBitmap},
        {"bitmap, 4 bits", bitmap(stysample::Picture16(9, 7), spf4bit), sfContent | sf4bit, sameBitmap},
        {"bitmap, 8 bits", bitmap(stysample::Picture16(9, 7), spf8bit), sfContent | sf8bit, sameBitmap},
        {"empty bitmap", bitmap(QImage(), spf8bit), sf8bit, sameBitmap},
        {"image list", imageList(3, false, spfDefault), 0, sameImages},
        {"masked image list", imageList(2, true, spfDefault), 0, sameImages},
        {"image list, 8 bits", imageList(5, true, spf8bit), sf8bit, sameImages},
        {"empty image list", imageList(0, true, spfDefault), 0, sameImages},
        {"wave", wave, sfContent,
         [](const TStyListItem& a, const TStyListItem& b) {
             return As<TStyWaveListItem>(a).Wave()->Data() == As<TStyWaveListItem>(b).Wave()->Data();
         }},
        {"strings", strings({"Start", "", QString::fromUtf8("Läufer 1"), "Ziel"}), sfContent,
         [](const TStyListItem& a, const TStyListItem& b) {
             return As<TStyStringListItem>(a).Items() == As<TStyStringListItem>(b).Items();
         }},
        {"no strings", strings({}), 0,
         [](const TStyListItem& a, const TStyListItem& b) {
             return As<TStyStringListItem>(a).Items() == As<TStyStringListItem>(b).Items();
         }},
    };
}

} // namespace

TEST(StyListItems, EveryKindSavesAndLoadsWithItsHeader)
{
    struct Header {
        bool compressed;
        const char* description;
        uint16_t ident;
    };
    // Four headers: bare, compressed, description with ident, and all three. Each header bit is
    // set only when its field is non-empty or non-zero.
    const Header headers[] = {{false, "", 0}, {true, "", 0}, {false, "Logo oben", 513}, {true, "Zeit", 7}};
    for (const KindCase& k : Kinds()) {
        for (const Header& h : headers) {
            std::unique_ptr<TStyListItem> item = k.make();
            item->SetCompressed(h.compressed);
            item->SetDescription(QString::fromLatin1(h.description));
            item->SetIdent(h.ident);
            const QByteArray bytes = Saved(*item);
            // The expected first byte is the kind's content bits ORed with the header bits this
            // case sets.
            uint8_t flags = k.contentFlags;
            if (h.compressed)
                flags |= sfCompressed;
            if (*h.description)
                flags |= sfDescription;
            if (h.ident)
                flags |= sfIdent;
            ASSERT_FALSE(bytes.isEmpty());
            EXPECT_EQ(static_cast<uint8_t>(bytes[0]), flags) << k.what << ' ' << h.description;
            EXPECT_EQ(item->GetStoreFlags(), flags) << k.what;

            // Loaded over an item that holds something else.
            std::unique_ptr<TStyListItem> back = k.make();
            back->SetDescription(QStringLiteral("alt"));
            back->SetIdent(99);
            back->SetCompressed(!h.compressed);
            EXPECT_TRUE(Load(*back, bytes)) << k.what;
            EXPECT_EQ(back->Compressed(), h.compressed) << k.what;
            EXPECT_EQ(back->Description(), QString::fromLatin1(h.description)) << k.what;
            EXPECT_EQ(back->Ident(), h.ident) << k.what;
            EXPECT_TRUE(k.same(*item, *back)) << k.what << ' ' << h.description;
            // Saving the loaded item again must give the same bytes.
            EXPECT_EQ(Saved(*back), bytes) << k.what;
        }
    }
}

TEST(StyListItems, StoredBytes)
{
    // Header, then the strings as code page 1252 lines ended by CR LF.
    TStyStringListItem s;
    s.SetDescription(QStringLiteral("Zeit"));
    s.SetIdent(7);
    s.SetItems({QStringLiteral("a"), QString::fromUtf8("ü")});
    EXPECT_EQ(Saved(s).toHex(), QByteArray("0e" "045a656974" "07000000" "06000000" "610d0afc0d0a"));

    // A bitmap without content writes its header only.
    TStyBitmapListItem empty;
    empty.SetPixelFormat(spfMono);
    EXPECT_EQ(Saved(empty).toHex(), QByteArray("10"));
    TStyBitmapListItem filled;
    filled.SetBitmap(stysample::Picture(3, 3));
    // Loading header-only bytes over a filled bitmap empties it, and Load confirms every byte was
    // read.
    EXPECT_TRUE(Load(filled, Saved(empty)));
    EXPECT_TRUE(filled.Bitmap().isNull());

    // A bitmap: the Int32 size of its file image, then the image.
    TStyBitmapListItem b;
    b.SetBitmap(stysample::MonoPicture(5, 2));
    const QByteArray dib = StyDIBImage(stysample::MonoPicture(5, 2), 2);
    EXPECT_EQ(Saved(b), QByteArray("\x08") + Le32(dib.size()) + dib);

    // An image list without images: sizes, mask flag and count 0, no bitmaps.
    TStyImageListItem il;
    il.SetMasked(true);
    EXPECT_EQ(Saved(il).toHex(), QByteArray("00" "10000000" "10000000" "04000000" "01" "00000000"));

    // Reading lines ended by CR, LF or both, the last one without an end.
    TStyStringListItem lines;
    // Line ends are CR, LF and CR LF, with an empty line and a last line without an end. 0xFC is ü
    // in code page 1252.
    const QByteArray text = "eins\rzwei\ndrei\r\n\r\nf\xfcnf";
    ASSERT_TRUE(Load(lines, QByteArray("\x08") + Le32(text.size()) + text));
    EXPECT_EQ(lines.Items(), QStringList({"eins", "zwei", "drei", "", QString::fromUtf8("fünf")}));
}

TEST(StyListItems, ReadingAnEmptyImageListEmptiesTheMask)
{
    FilledImageList item(3, true);
    ASSERT_FALSE(item.MaskStrip().isNull());
    TStyImageListItem empty;
    empty.SetWidth(4);
    empty.SetHeight(3);
    empty.SetMasked(true);
    // Empty image data read over three masked images leaves no strips and no count, but keeps the
    // masked flag.
    EXPECT_TRUE(Load(item, Saved(empty)));
    EXPECT_EQ(item.Count(), 0);
    EXPECT_TRUE(item.ImageStrip().isNull());
    EXPECT_TRUE(item.MaskStrip().isNull());
    EXPECT_TRUE(item.Masked());
}

TEST(StyListItems, ImageListProperties)
{
    FilledImageList item(3, false);
    int changes = 0;
    item.OnChange = [&](QObject*) { ++changes; };
    changes = 0;
    ASSERT_EQ(item.Count(), 3);
    // The third image starts at x = 8, that is 2 x width 4, and is unmasked.
    EXPECT_EQ(item.Entries()[2], (TStyImageEntry{8, false}));

    // Masked on: a black mask as wide as the strip; the entries follow.
    item.SetMasked(true);
    EXPECT_EQ(changes, 1);
    // Three images 4 wide make a mask 12 wide, and pixel index 0 at its far corner shows it is
    // black throughout.
    EXPECT_EQ(item.MaskStrip().size(), QSize(12, 3));
    EXPECT_EQ(item.MaskStrip().format(), QImage::Format_Mono);
    EXPECT_EQ(item.MaskStrip().pixelIndex(11, 2), 0);
    EXPECT_TRUE(item.Entries()[1].Masked);
    // Setting the same value again raises no change report.
    item.SetMasked(true);
    EXPECT_EQ(changes, 1);
    item.SetMasked(false);
    EXPECT_TRUE(item.MaskStrip().isNull());
    EXPECT_FALSE(item.Entries()[1].Masked);

    // Sizes below 1 and unchanged sizes are ignored; a new size clears.
    changes = 0;
    // 0 and -2 are below 1 and 4 is unchanged, so none of these clears or reports. Height 5 is new
    // and drops all three images.
    item.SetWidth(0);
    item.SetWidth(4);
    item.SetHeight(-2);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(item.Count(), 3);
    item.SetHeight(5);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(item.Count(), 0);
    EXPECT_TRUE(item.ImageStrip().isNull());
}

TEST(StyListItems, DamagedItemsRaiseAndLeaveTheItemEmpty)
{
    auto imageList = [](int32_t h, int32_t w, int32_t count) {
        // The image-list header, in the order this helper writes it: flag byte 0, height, width,
        // 4, unmasked, count. No strip follows.
        return QByteArray("\x00", 1) + Le32(h) + Le32(w) + Le32(4) + QByteArray("\x00", 1) + Le32(count);
    };
    FilledImageList one(1, false);
    const QByteArray good = Saved(one);
    QByteArray wrongStrip = good;
    // Offset 1 is the height, right after the flag byte; 2 no longer matches the 3-high strip that
    // follows.
    wrongStrip.replace(1, 4, Le32(2)); // height 2, strip 3 high

    struct Case {
        const char* what;
        std::function<std::unique_ptr<TStyListItem>()> make;
        QByteArray bytes;
    };
    auto images = [] { return std::unique_ptr<TStyListItem>(new TStyImageListItem); };
    auto bitmaps = [] { return std::unique_ptr<TStyListItem>(new TStyBitmapListItem); };
    auto strings = [] { return std::unique_ptr<TStyListItem>(new TStyStringListItem); };
    // Worked limits: 70000 exceeds 65535, and 4097 images of width 16 span 65552, past 16-bit
    // offsets. "count without strip" claims two images but stores no strip.
    const Case cases[] = {
        {"width 0", images, imageList(16, 0, 1)},
        {"negative height", images, imageList(-1, 16, 1)},
        {"height beyond 16 bits", images, imageList(70000, 16, 1)},
        {"negative count", images, imageList(16, 16, -1)},
        {"strip beyond 16-bit offsets", images, imageList(16, 16, 4097)},
        {"count without strip", images, imageList(16, 16, 2)},
        {"strip of another size", images, wrongStrip},
        {"image list cut short", images, good.left(good.size() - 3)},
        {"bitmap size beyond the data", bitmaps, QByteArray("\x08") + Le32(1000) + "BM"},
        {"negative bitmap size", bitmaps, QByteArray("\x08") + Le32(-5)},
        {"not a bitmap", bitmaps, QByteArray("\x08") + Le32(4) + "abcd"},
        {"compressed bitmap, damaged stream", bitmaps, QByteArray("\x09") + Le32(20) + Le32(30) + "x"},
        {"description cut short", strings, QByteArray("\x02\x09" "abc")},
        {"ident cut short", strings, QByteArray("\x04\x01\x02")},
        {"no flags", strings, QByteArray()},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TStyListItem> item = c.make();
        // Each damaged load must throw and leave the item empty, not half loaded.
        EXPECT_THROW(Load(*item, c.bytes), qv::Exception) << c.what;
        EXPECT_TRUE(item->IsEmpty()) << c.what;
    }
    TStyWaveListItem w;
    // Eight bytes claimed as content that are no valid wave raise the wave's own error.
    EXPECT_THROW(Load(w, QByteArray("\x08") + Le32(8) + "RIFFWAVE"), EInvalidWave);
}

TEST(StyContainers, IndexedStreamPointsAtTheItems)
{
    TStyStringList list;
    // The second text is empty and the last is 300 characters. Each item's ident is its line
    // count, so items can be told apart.
    const QStringList texts[] = {{"eins"}, {}, {"drei", "vier"}, {QString(300, QChar('x'))}};
    for (const QStringList& t : texts) {
        auto* item = static_cast<TStyStringListItem*>(list.Items(list.Add()));
        item->SetItems(t);
        item->SetIdent(static_cast<uint16_t>(t.size()));
    }
    const QByteArray indexed = Saved(list, true);
    const QByteArray plain = Saved(list, false);
    // The indexed form starts with the Int32 count 4 and four Int32 offsets, 16 bytes more than
    // the plain form. Items start at byte 4 + 16 = 20 against 4.
    ASSERT_EQ(qFromLittleEndian<int32_t>(indexed.constData()), 4);
    EXPECT_EQ(indexed.size(), plain.size() + 16);
    EXPECT_EQ(indexed.mid(20), plain.mid(4));
    for (int i = 0; i < 4; ++i) {
        // Each offset is the item's position from the start of the stream, so loading from there
        // yields that item alone.
        const int32_t at = qFromLittleEndian<int32_t>(indexed.constData() + 4 + 4 * i);
        TStyStringListItem item;
        Load(item, indexed.mid(at));
        EXPECT_EQ(item.Items(), texts[i]) << i;
    }

    for (bool withIndex : {true, false}) {
        TStyStringList back;
        // The item added first is replaced by the load, so the count is 4, not 5.
        back.Add();
        Load(back, withIndex ? indexed : plain, withIndex);
        ASSERT_EQ(back.Count(), 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(back.Item(i)->Items(), texts[i]);
            // Loaded items point back to the container that now holds them.
            EXPECT_EQ(back.Item(i)->Container(), &back);
        }
    }

    // Counts the data cannot hold are refused before anything is made; a
    // failed load leaves the container empty.
    TStyStringList damaged;
    damaged.Add();
    // A million items claimed with data for four is refused up front, as is the negative count.
    EXPECT_THROW(Load(damaged, Le32(1000000) + plain.mid(4), false), EStyDamagedData);
    EXPECT_THROW(Load(damaged, Le32(-1), false), EStyDamagedData);
    EXPECT_THROW(Load(damaged, indexed.left(indexed.size() - 10), true), qv::Exception);
    EXPECT_EQ(damaged.Count(), 0);
    // After a failed load the container is empty and no longer locked, so it can be used again.
    EXPECT_FALSE(damaged.Locked());
    EXPECT_THROW(damaged.Items(0), qv::Exception);
}

TEST(StyContainers, ChangeReportsAndOwnership)
{
    TStyBitmapList list;
    list.SetDefaultCompressed(true);
    list.SetDefaultPixelFormat(spf4bit);
    std::vector<QObject*> containerReports;
    list.OnChange = [&](QObject* s) { containerReports.push_back(s); };
    TStyChangeLink link;
    int linkReports = 0;
    link.OnChange = [&](QObject*) { ++linkReports; };
    // A registered link is told of container changes, next to the container's own handler.
    list.RegisterChanges(&link);

    // Add returns the new index. The new item takes the list's default compression and pixel
    // format and raises one report in each handler.
    EXPECT_EQ(list.Add(), 0);
    TStyBitmapListItem* item = list.Item(0);
    EXPECT_TRUE(item->Compressed());
    EXPECT_EQ(item->PixelFormat(), spf4bit);
    EXPECT_EQ(containerReports, std::vector<QObject*>({&list}));
    EXPECT_EQ(linkReports, 1);

    // An item's change: its own handler first, then the container's with the item.
    std::vector<const char*> order;
    item->OnChange = [&](QObject* s) {
        EXPECT_EQ(s, item);
        order.push_back("item");
    };
    list.OnChange = [&](QObject* s) {
        EXPECT_EQ(s, item);
        order.push_back("list");
    };
    item->SetBitmap(stysample::Picture(2, 2));
    EXPECT_EQ(order, std::vector<const char*>({"item", "list"}));
    // SetIdent(0) here reaches neither handler, so the order stays at two entries.
    item->SetIdent(0);
    EXPECT_EQ(order.size(), 2u);

    // An item freed on its own leaves the list.
    list.OnChange = nullptr;
    list.Add();
    // Deleting item 0 directly takes it out of the list, so the count goes from 2 to 1.
    delete list.Items(0);
    EXPECT_EQ(list.Count(), 1);
    list.Clear();
    EXPECT_TRUE(list.IsEmpty());
}

TEST(StyContainers, AssignCopiesRelatedContainersOnly)
{
    TStyWaveList a;
    a.SetDefaultCompressed(true);
    a.Add();
    a.Item(0)->Wave()->SetData(stysample::Wave(10));
    a.Item(0)->SetDescription(QStringLiteral("Piep"));
    a.Add();
    int reports = 0;
    TStyWaveList b;
    b.OnChange = [&](QObject*) { ++reports; };
    b.Add();
    reports = 0;
    // Assign raises one report for the whole copy. It brings the defaults and copies of the items,
    // which are new objects; the empty second item stays empty.
    b.Assign(&a);
    EXPECT_EQ(reports, 1);
    ASSERT_EQ(b.Count(), 2);
    EXPECT_TRUE(b.DefaultCompressed());
    EXPECT_EQ(b.Item(0)->Wave()->Data(), a.Item(0)->Wave()->Data());
    EXPECT_EQ(b.Item(0)->Description(), QStringLiteral("Piep"));
    EXPECT_NE(b.Item(0), a.Item(0));
    EXPECT_TRUE(b.Item(1)->IsEmpty());

    TStyStringList other;
    // Assign between containers of other kinds throws, here both wave to string and image to
    // bitmap.
    EXPECT_THROW(other.Assign(&a), qv::Exception);
    TStyBitmapList bitmaps;
    TStyImageList images;
    EXPECT_THROW(bitmaps.Assign(&images), qv::Exception);
}

TEST(StyContainers, GlobalContainerAndStoredNames)
{
    TStyContainer* g = StyGlobalContainer();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(StyGlobalContainer(), g);
    // Names match exactly, case included, and only the bitmap and image lists carry one; the
    // global wave list has none.
    EXPECT_EQ(StyGlobalListByName(QStringLiteral("StyBML30")), g->BitmapList());
    EXPECT_EQ(StyGlobalListByName(QStringLiteral("StyIML30")), g->ImageList());
    EXPECT_EQ(StyGlobalListByName(QStringLiteral("StyWVL30")), nullptr);
    EXPECT_EQ(StyGlobalListByName(QStringLiteral("stybml30")), nullptr);
    EXPECT_EQ(StyGlobalListName(g->BitmapList()), QStringLiteral("StyBML30"));
    EXPECT_EQ(StyGlobalListName(g->ImageList()), QStringLiteral("StyIML30"));
    TStyImageList local;
    EXPECT_EQ(StyGlobalListName(&local), QString());
    EXPECT_TRUE(StyIsGlobalList(g->ImageList()));
    EXPECT_FALSE(StyIsGlobalList(&local));
    EXPECT_FALSE(StyIsGlobalList(g->WaveList()));
    EXPECT_FALSE(StyIsGlobalList(nullptr));

    // A change in any of its lists is a change of the container.
    TStyContainer c;
    int reports = 0;
    c.OnChange = [&](QObject* s) {
        EXPECT_EQ(s, &c);
        ++reports;
    };
    // Adding to one list and changing another list's default give one container report each.
    c.WaveList()->Add();
    c.StringList()->SetDefaultCompressed(true);
    EXPECT_EQ(reports, 2);
}


namespace {

// A compressed block stream that decodes to `first` and then `runBlocks`
// full blocks of one repeated byte: about 40 stored bytes for every 32 KB
// it claims.
QByteArray ClaimingStream(const QByteArray& first, int runBlocks)
{
    QByteArray body;
    const QByteArray head = StyCompress(first);
    // Each block is an Int32 size followed by its compressed bytes. The whole body is then
    // prefixed with its own Int32 length.
    body += Le32(static_cast<int32_t>(head.size())) + head;
    // One full input block of 'x', which compresses to a few dozen bytes and is stored runBlocks
    // times.
    const QByteArray run = StyCompress(QByteArray(StyStreamBlockInput, 'x'));
    for (int i = 0; i < runBlocks; ++i)
        body += Le32(static_cast<int32_t>(run.size())) + run;
    return Le32(static_cast<int32_t>(body.size())) + body;
}

qint64 StatusKb(const QByteArray& key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// How far resident memory rose above its level before `f`, at its peak, in
// bytes; -1 where the system cannot tell (the peak is reset through
// /proc/self/clear_refs).
qint64 PeakGrowth(const std::function<void()>& f)
{
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    // On Linux, writing "5" to clear_refs resets the peak resident size (VmHWM) to the current
    // one. Where that cannot be done the helper gives -1.
    if (!reset.open(QIODevice::WriteOnly) || reset.write("5") != 1)
        return -1;
    reset.close();
    const qint64 before = StatusKb("VmRSS");
    f();
    const qint64 peak = StatusKb("VmHWM");
    // Both values are in kilobytes, so their difference times 1024 is bytes.
    return before < 0 || peak < 0 ? -1 : (peak - before) * 1024;
}

} // namespace

// A few hundred kilobytes of blocks can claim hundreds of megabytes. Each
// compressed object may grow only to what its own header declares (a
// texts' read to a fixed allowance), and is refused with its kind's error
// before its buffer grows past that.
TEST(StyBoundedReading, ObjectsBeyondTheirDeclaredSizeAreRefusedEarly)
{
    // Worked size: 6400 blocks x 32 KB = 204800 KB = 200 MiB, about 210 million bytes.
    constexpr int Claim = 6400; // blocks: 210 MB, if anything decoded them all
    const QByteArray wave = stysample::Wave(50);
    QByteArray hugeWave = wave;
    // Offset 4 of a RIFF file holds its chunk size; -16 stored as unsigned is 0xFFFFFFF0.
    hugeWave.replace(4, 4, Le32(-16)); // RIFF size 4 GB
    QImage small(16, 16, QImage::Format_RGB888);
    small.fill(Qt::red);
    const QByteArray dib = StyDIBImage(small, 0);
    QByteArray hugeDib = dib;
    // Offsets 18 and 22 hold the BMP width and height; 30000 x 30000 x 3 bytes is 2.7 billion.
    hugeDib.replace(18, 8, Le32(30000) + Le32(30000)); // 2.7 GB of pixels
    // 108 MB of rows: as a picture of 32 bits 144 MB, more than Qt's reader
    // makes; read whole, it would only be refused after.
    QByteArray endlessDib = dib; // its rows alone more than 64 bits can count
    endlessDib.replace(18, 8, Le32(0x7FFFFFFF) + Le32(0x7FFFFFFF));
    // Offset 28 holds the bits per pixel, set here to 32.
    endlessDib.replace(28, 2, QByteArray("\x20\x00", 2));
    QByteArray refusedDib = dib;
    refusedDib.replace(18, 8, Le32(6000) + Le32(6000));
    QByteArray bigWave = wave;
    // This case expects the wave-limit error, so 250 MB lies beyond StyMaxWaveSize.
    bigWave.replace(4, 4, Le32(250 * 1024 * 1024)); // a 250 MB wave

    struct Case {
        const char* what;
        std::function<std::unique_ptr<TStyListItem>()> make;
        QByteArray stream;
        std::function<void(const qv::Exception&)> check;
    };
    auto waves = [] { return std::unique_ptr<TStyListItem>(new TStyWaveListItem); };
    auto bitmaps = [] { return std::unique_ptr<TStyListItem>(new TStyBitmapListItem); };
    auto images = [] { return std::unique_ptr<TStyListItem>(new TStyImageListItem); };
    auto strings = [] { return std::unique_ptr<TStyListItem>(new TStyStringListItem); };
    auto isWave = [](const qv::Exception& e) {
        EXPECT_TRUE(dynamic_cast<const EInvalidWave*>(&e)) << e.what();
        EXPECT_EQ(e.Message(), QString::fromUtf8("TStyWave: Datei %s kann nicht geöffnet werden"));
    };
    auto isBitmap = [](const qv::Exception& e) {
        EXPECT_TRUE(dynamic_cast<const EInvalidGraphic*>(&e)) << e.what();
        EXPECT_EQ(e.Message(), QString::fromUtf8("Bitmap ist ungültig"));
    };
    auto isWaveLimit = [](const qv::Exception& e) {
        EXPECT_TRUE(dynamic_cast<const EInvalidWave*>(&e)) << e.what();
        EXPECT_EQ(e.Message(), QStringLiteral("wave beyond the limit of %1 bytes").arg(StyMaxWaveSize));
    };
    auto isBitmapLimit = [](const qv::Exception& e) {
        EXPECT_TRUE(dynamic_cast<const EInvalidGraphic*>(&e)) << e.what();
        EXPECT_EQ(e.Message(), QStringLiteral("bitmap beyond the limit of %1 bytes").arg(StyMaxBitmapReadSize()));
    };
    auto isTextLimit = [](const qv::Exception& e) {
        EXPECT_TRUE(dynamic_cast<const EReadError*>(&e)) << e.what();
        EXPECT_EQ(e.Message(), QStringLiteral("texts beyond the limit of %1 bytes").arg(StyMaxUndeclaredSize));
    };
    // The image-list header that comes before the compressed strip: 16 x 16, 4, unmasked, one
    // image.
    const QByteArray stripHead = Le32(16) + Le32(16) + Le32(4) + QByteArray(1, '\0') + Le32(1);
    // Data running past its declared size raises the kind's usual invalid error. A declared size
    // beyond the limit raises the limit error. Texts declare nothing and hit the fixed allowance.
    const Case cases[] = {
        {"wave running on past its RIFF size", waves, ClaimingStream(wave, Claim), isWave},
        {"wave declaring 4 GB", waves, ClaimingStream(hugeWave, Claim), isWaveLimit},
        {"wave declaring 250 MB", waves, ClaimingStream(bigWave, Claim), isWaveLimit},
        {"no wave at all", waves, ClaimingStream("RIFX", Claim), isWave},
        {"bitmap running on past its rows", bitmaps, ClaimingStream(dib, Claim), isBitmap},
        {"bitmap declaring 30000 x 30000", bitmaps, ClaimingStream(hugeDib, Claim), isBitmapLimit},
        {"bitmap the image reader would refuse", bitmaps, ClaimingStream(refusedDib, Claim), isBitmapLimit},
        {"bitmap declaring 2^31 x 2^31 at 32 bits", bitmaps, ClaimingStream(endlessDib, Claim), isBitmapLimit},
        {"image strip running on past its rows", images, stripHead + ClaimingStream(dib, Claim), isBitmap},
        {"text of 210 MB", strings, ClaimingStream("Zeile\r\n", Claim), isTextLimit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TStyListItem> item = c.make();
        // Compressed content; the image list's header comes before its strip.
        const QByteArray bytes = QByteArray(1, static_cast<char>(sfCompressed | sfContent)) + c.stream;
        // Under 300 KB on disk, yet claiming 200 MiB once decoded.
        EXPECT_LT(bytes.size(), 300 * 1024);
        bool raised = false;
        const qint64 growth = PeakGrowth([&] {
            try {
                Load(*item, bytes);
            } catch (const qv::Exception& e) {
                raised = true;
                c.check(e);
            }
        });
        EXPECT_TRUE(raised);
        EXPECT_TRUE(item->IsEmpty());
        // Peak growth must stay within the allowance plus 24 MB of slack; skipped where the system
        // cannot measure it.
        if (growth >= 0)
            EXPECT_LT(growth, StyMaxUndeclaredSize + 24 * 1024 * 1024);
    }
}

TEST(StyBoundedReading, DeclaredSizesAndAllowanceAreKept)
{
    // A wave of silence compresses to almost nothing and is read back whole.
    TStyWaveListItem quiet;
    quiet.SetCompressed(true);
    // Three million zero samples, which compress to almost nothing.
    quiet.Wave()->SetData(stysample::Wave(3'000'000, 1, 22050, 1, [](int) { return int16_t(0); }));
    const QByteArray stored = Saved(quiet);
    EXPECT_LT(stored.size(), 20000);
    TStyWaveListItem back;
    EXPECT_TRUE(Load(back, stored));
    EXPECT_EQ(back.Wave()->Data(), quiet.Wave()->Data());

    // Three texts of 3 MB each read alone, but not as one container: the
    // texts of one read share one allowance.
    TStyStringList list;
    list.SetDefaultCompressed(true);
    for (int i = 0; i < 3; ++i)
        list.Item(list.Add())->SetItems({QString(3 * 1024 * 1024, QChar('a' + i))});
    const QByteArray container = Saved(list, true);
    EXPECT_LT(container.size(), 20000);
    TStyStringList again;
    bool raised = false;
    const qint64 growth = PeakGrowth([&] {
        try {
            // All three texts in one read share the allowance and exceed it together, so
            // EReadError is raised and nothing is kept.
            Load(again, container, true);
        } catch (const EReadError&) {
            raised = true;
        }
    });
    EXPECT_TRUE(raised);
    EXPECT_EQ(again.Count(), 0);
    if (growth >= 0)
        EXPECT_LT(growth, 64 * 1024 * 1024);
    for (int i = 0; i < 3; ++i) {
        TStyStringListItem one;
        // Each item saved and loaded alone fits the allowance and comes back whole.
        EXPECT_TRUE(Load(one, Saved(*list.Item(i))));
        EXPECT_EQ(one.Items(), list.Item(i)->Items());
    }
}
