// The results report: its layout in pixels, its binding to the print query
// and its print-time handlers.
#include "app/results_report.h"

#include "app/data_module.h"
#include "app/print_window.h"
#include "report/preview.h"

#include <QTextBoundaryFinder>
#include <algorithm>


namespace {

TBRBand* AddBand(TBRComponent* form, TBandRep* report, TBRBandType type, int height)
{
    auto* band = new TBRBand(form);
    band->SetBandType(type);
    band->SetParent(report); // takes the report's unit, pixels
    band->Size().SetHeight(height);
    return band;
}

// A font by its name and character height in pixels.
TBRFont PixelFont(const QString& name, int height, uint8_t style = 0)
{
    TBRFont f(name, 10);
    f.SetHeight(-height);
    f.Style = style;
    return f;
}

// Where a control sits on its band, in pixels. Every text keeps its
// automatic width: a centred one grows or shrinks round the middle of the
// width given here, so no number is ever cut to the box.
struct Bounds {
    int left, top, width, height;
    bool centred = false;
    const TBRFont* font = nullptr; // the report's font when none
};

template <class T>
T* Place(T* control, TBRBand* band, const QString& name, const Bounds& shape)
{
    control->SetName(name);
    control->SetParent(band);
    if (shape.centred)
        control->SetAlignment(TAlignment::taCenter);
    if (shape.font)
        control->SetFont(*shape.font);
    return control;
}

TBRLabel* AddLabel(TBRComponent* form, TBRBand* band, const QString& name, const QString& caption, const Bounds& shape)
{
    auto* label = Place(new TBRLabel(form), band, name, shape);
    label->SetCaption(caption);
    // After the caption, which sized the label to its text.
    label->SetBounds(shape.left, shape.top, shape.width, shape.height);
    return label;
}

TBRDBText* AddField(TBRComponent* form, TBRBand* band, qv::TQuery* query, const QString& name, const QString& field,
                    const Bounds& shape)
{
    auto* text = Place(new TBRDBText(form), band, name, shape);
    text->SetDataSet(query);
    text->SetDataField(field);
    text->SetBounds(shape.left, shape.top, shape.width, shape.height);
    return text;
}

// `text` cut at a character boundary, with "…", to the longest start that
// fits `room` at `points`.
QString Shortened(const QString& text, int points, int room, const TNameMeasures& m)
{
    if (text.isEmpty() || m.width(points, text) <= room)
        return text;
    const QString ellipsis(QChar(0x2026));
    QTextBoundaryFinder bounds(QTextBoundaryFinder::Grapheme, text);
    QList<qsizetype> ends;
    for (qsizetype at = bounds.toNextBoundary(); at > 0; at = bounds.toNextBoundary())
        ends << at;
    // the widths grow with the length: the longest start that fits
    qsizetype low = 0, high = ends.size() - 1;
    while (low < high) {
        const qsizetype mid = (low + high + 1) / 2;
        if (m.width(points, text.left(ends[mid - 1]).trimmed() + ellipsis) <= room)
            low = mid;
        else
            high = mid - 1;
    }
    return (low > 0 ? text.left(ends[low - 1]).trimmed() : QString()) + ellipsis;
}

} // namespace

TNamePlacement PlaceNames(const QString& surname, const QString& firstName, int points, const TNameMeasures& m)
{
    // Room left before the first name's column; between surname and first
    // name on one line, about two blanks; between two lines, one pixel.
    constexpr int columnGap = 3, wordGap = 7, lineGap = 1;
    constexpr int room = NameRight - NameLeft;
    const int height = std::max(NameHeight, m.lineHeight(points));
    TNamePlacement p{{surname, NameLeft, NameTop, height, points}, {firstName, FirstNameLeft, NameTop, height, points}};
    const int ws = surname.isEmpty() ? 0 : m.width(points, surname);
    const int wf = firstName.isEmpty() ? 0 : m.width(points, firstName);
    if (NameLeft + ws + columnGap <= FirstNameLeft && FirstNameLeft + wf <= NameRight)
        return p;
    const int after = surname.isEmpty() ? NameLeft : NameLeft + ws + wordGap;
    if (after + wf <= NameRight) {
        p.firstName.left = after;
        return p;
    }
    // One above the other, each on a line of the name columns' whole width,
    // in the largest font that holds it there; a row keeps its height.
    const int lines = (surname.isEmpty() ? 0 : 1) + (firstName.isEmpty() ? 0 : 1);
    int largest = points;
    while (largest > SmallestNamePoints && lines * m.lineHeight(largest) + (lines - 1) * lineGap > DetailHeight - 2)
        --largest;
    auto sized = [&](const QString& text) {
        int size = largest;
        while (size > SmallestNamePoints && !text.isEmpty() && m.width(size, text) > room)
            --size;
        return TNameText{Shortened(text, size, room, m), NameLeft, 0, m.lineHeight(size), size};
    };
    p.surname = sized(surname);
    p.firstName = sized(firstName);
    const int used = (surname.isEmpty() ? 0 : p.surname.height + lineGap) + (firstName.isEmpty() ? 0 : p.firstName.height);
    p.surname.top = std::max(0, (DetailHeight - used) / 2);
    p.firstName.top = surname.isEmpty() ? p.surname.top : p.surname.top + p.surname.height + lineGap;
    return p;
}

TResultsReport::TResultsReport(TDataModule& data, TPrintWindow* window)
    : form_(std::make_unique<TBRComponent>()), data_(data), window_(window)
{
    TBRComponent* form = form_.get();
    form->SetName(QStringLiteral("ResultsReport"));
    Report = new TBandRep(form);
    Report->SetName(QStringLiteral("Report"));
    Report->SetUnits(TBRUnit::Pixels);
    TBRPage& page = Report->Page();
    page.SetPaperSize(TBRPaperSize::A4);
    page.SetOrientation(TPrinterOrientation::poPortrait);
    page.SetColumns(1);
    // 10 mm all round, whatever the locale's defaults: the 705 pixels of the
    // title fit between them.
    for (auto m : {TBRPage::ixTopMargin, TBRPage::ixBottomMargin, TBRPage::ixLeftMargin, TBRPage::ixRightMargin})
        page.SetNativeValue(m, 100);
    Report->Options = TBROptions{};
    Report->SetFont(TBRFont(QStringLiteral("Arial"), 10));
    Report->PrevInitialZoom = brZoomToWidth;
    Report->SetDataSet(data_.PrintQuery);
    Report->OnPreview = [this](TBRPrinter* printer) { ReportPreview(printer); };

    TitleBand = AddBand(form, Report, rbTitle, 75);
    const TBRFont title = PixelFont(QStringLiteral("Times New Roman"), 27);
    TitleLabel = AddLabel(form, TitleBand, QStringLiteral("TitleLabel"), QStringLiteral("Auswertung"),
                          {8, 8, 705, 32, true, &title});
    GroupLabel = AddLabel(form, TitleBand, QStringLiteral("GroupLabel"), QStringLiteral("Gruppe:"), {8, 48, 47, 17});
    GroupLabel->OnPrint = [this](TBRCustomLabel* sender, QString& value) { GroupLabelPrint(sender, value); };

    const TBRFont heading = PixelFont(QStringLiteral("Arial"), 16);
    ColumnHeaderBand = AddBand(form, Report, rbColumnHeader, 40);
    NameHeading = AddLabel(form, ColumnHeaderBand, QStringLiteral("NameHeading"), QStringLiteral("Name"),
                           {8, 8, 40, 19, false, &heading});
    FirstNameHeading = AddLabel(form, ColumnHeaderBand, QStringLiteral("FirstNameHeading"), QStringLiteral("Vorname"),
                                {80, 8, 60, 19, false, &heading});
    for (int k = 0; k < 5; ++k)
        StageHeadings[k] = AddLabel(form, ColumnHeaderBand, QStringLiteral("StageHeading%1").arg(k + 1),
                                    QStringLiteral("Etappe %1").arg(k + 1), {185 + 100 * k, 8, 70, 19, true, &heading});

    DetailBand = AddBand(form, Report, rbDetail, DetailHeight);
    NameText = AddField(form, DetailBand, data_.PrintQuery, QStringLiteral("NameText"), QStringLiteral("Name"), {NameLeft, NameTop, 65, NameHeight});
    FirstNameText = AddField(form, DetailBand, data_.PrintQuery, QStringLiteral("FirstNameText"), QStringLiteral("Vorname"), {FirstNameLeft, NameTop, 65, NameHeight});
    DetailBand->BeforePrint = [this](TBRCustomBand*, bool&) { PlaceNameTexts(); };
    NameText->OnPrint = FirstNameText->OnPrint = [this](TBRCustomLabel* sender, QString& value) { NamePrint(sender, value); };
    const TBRFont time = PixelFont(QStringLiteral("Arial"), 13, fsBold);
    // The fifth column sits one pixel left of its heading.
    const int timeLeft[5] = {185, 285, 385, 485, 584};
    for (int k = 0; k < 5; ++k) {
        GateTimeTexts[k] = AddField(form, DetailBand, data_.PrintQuery, QStringLiteral("GateTimeText%1").arg(k + 1),
                                    QStringLiteral("FlZeit%1").arg(k + 1), {timeLeft[k], 8, 70, 17, true, &time});
        GateTimeTexts[k]->OnPrint = [this](TBRCustomLabel* sender, QString& value) { GateTimePrint(sender, value); };
    }
    // Each box sits between the two stage columns whose difference it shows.
    const TBRFont difference = PixelFont(QStringLiteral("Arial"), 11);
    for (int d = 0; d < 4; ++d) {
        DifferenceTexts[d] = AddField(form, DetailBand, data_.PrintQuery, QStringLiteral("DifferenceText%1").arg(d + 1),
                                      QStringLiteral("Dif%1").arg(d + 1), {255 + 100 * d, 8, 30, 17, true, &difference});
        TBRFrame& frame = DifferenceTexts[d]->Frame();
        frame.DrawTop = frame.DrawBottom = frame.DrawLeft = frame.DrawRight = true;
    }
    // Every control in the report's unit.
    Report->SetUnits(TBRUnit::Pixels);

    data_.SetDifFrameWidth = [this](int d, int width) { SetDifFrameWidth(d, width); };
    if (window_)
        window_->SetReport(this);
}

TResultsReport::~TResultsReport()
{
    if (window_)
        window_->SetReport(nullptr);
    // No worker may read the fields while they go.
    Report->CancelAndWait();
    data_.SetDifFrameWidth = nullptr;
}

void TResultsReport::CaptureGroupTitle(const QString& title)
{
    groupTitle_ = title;
}

void TResultsReport::GroupLabelPrint(TBRCustomLabel*, QString& value)
{
    value = groupTitle_;
}

void TResultsReport::GateTimePrint(TBRCustomLabel*, QString& value)
{
    value = value.left(5);
}

void TResultsReport::PlaceNameTexts()
{
    const int points = Report->Font().Size();
    auto sized = [this](int size) {
        TBRFont f = Report->Font();
        f.SetSize(size);
        return f;
    };
    // Measured as the surname's box would be in that font.
    const TNameMeasures measures{
        [&](int size, const QString& text) {
            NameText->SetFont(sized(size));
            return NameText->BoxWidth(text);
        },
        [&](int size) {
            NameText->SetFont(sized(size));
            return NameText->LineHeightPixels();
        },
    };
    qv::TQuery* query = data_.PrintQuery;
    names_ = PlaceNames(query->FieldByName(QStringLiteral("Name"))->AsString(),
                        query->FieldByName(QStringLiteral("Vorname"))->AsString(), points, measures);
    auto place = [&](TBRDBText* text, const TNameText& at, int designedWidth) {
        if (at.points == points)
            text->SetParentFont(true);
        else
            text->SetFont(sized(at.points));
        text->SetBounds(at.left, at.top, designedWidth, at.height);
    };
    place(NameText, names_.surname, 65);
    place(FirstNameText, names_.firstName, 65);
}

void TResultsReport::NamePrint(TBRCustomLabel* sender, QString& value)
{
    const TNameText& at = sender == NameText ? names_.surname : names_.firstName;
    if (!at.text.isEmpty())
        value = at.text;
}

void TResultsReport::ReportPreview(TBRPrinter* printer)
{
    if (window_)
        window_->Preview->AttachPrinter(printer);
}

void TResultsReport::SetDifFrameWidth(int d, int width)
{
    if (d >= 1 && d <= 4)
        DifferenceTexts[d - 1]->Frame().Width = width;
}
